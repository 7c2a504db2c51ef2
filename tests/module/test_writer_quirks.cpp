// Frames as some other writers store them, read as FFmpeg reads them: frames
// marked with the old frame type 0xF5FA, and a last sub-chunk whose size
// counts a byte past the end of its frame. Each file is checked against the
// pages it was built from and, where FFmpeg runs, against FFmpeg (width 8
// keeps to its FLI_COPY fault; COLOR_64 palettes are compared shifted right
// by 2, where the two ways of widening 6-bit components agree).
#include "test_edit_fixtures.h"

using namespace editfix;
using savehost::SaveMode;

namespace {

const int kW = 8, kH = 4;
const uint16_t kOldFrameType = 0xF5FA;

// COLOR_64 of one packet setting all 256 entries from 6-bit components.
Bytes color64(const Bytes& rgb6) {
    Bytes p = {1, 0, 0, 0};
    p.insert(p.end(), rgb6.begin(), rgb6.end());
    return FlicBuilder::chunk(COLOR_64, p);
}

// BYTE_RUN of each line as one literal packet (width below 128).
Bytes byteRun(const Bytes& pixels, int w, int h) {
    Bytes p;
    for (int y = 0; y < h; ++y) {
        p.push_back(1);
        p.push_back(static_cast<uint8_t>(-w));
        p.insert(p.end(), pixels.begin() + y * w, pixels.begin() + (y + 1) * w);
    }
    return FlicBuilder::chunk(BYTE_RUN, p);
}

// DELTA_FLI from prev to next: the changed lines' span, each changed line
// one literal packet of the whole row, unchanged lines inside it empty.
Bytes deltaFli(const Bytes& prev, const Bytes& next, int w, int h) {
    int first = h, last = -1;
    for (int y = 0; y < h; ++y)
        if (!std::equal(prev.begin() + y * w, prev.begin() + (y + 1) * w, next.begin() + y * w)) {
            first = std::min(first, y);
            last = y;
        }
    Bytes p;
    testsupport::putU16(p, static_cast<uint16_t>(last < 0 ? 0 : first));
    testsupport::putU16(p, static_cast<uint16_t>(last < 0 ? 0 : last - first + 1));
    for (int y = first; y <= last; ++y) {
        bool same = std::equal(prev.begin() + y * w, prev.begin() + (y + 1) * w, next.begin() + y * w);
        p.push_back(same ? 0 : 1);
        if (same) continue;
        p.insert(p.end(), {0, static_cast<uint8_t>(w)});
        p.insert(p.end(), next.begin() + y * w, next.begin() + (y + 1) * w);
    }
    return FlicBuilder::chunk(DELTA_FLI, p);
}

Bytes withFrameType(Bytes frame, uint16_t type) {
    flicPutU16(&frame[4], type);
    return frame;
}

// Three pages of an FLI: page 1 whole, pages 2 and 3 each a few pixels on,
// in 6-bit colours; the model's palette is the one the module makes (c * 4).
struct FliPages {
    Bytes rgb6;
    std::vector<Page> pages;
    FliPages() {
        for (int i = 0; i < 768; ++i) rgb6.push_back(static_cast<uint8_t>((i * 5) % 64));
        Page p{Bytes(kW * kH), Bytes()};
        for (uint8_t c : rgb6) p.rgb.push_back(static_cast<uint8_t>(c * 4));
        for (int i = 0; i < kW * kH; ++i) p.pixels[i] = static_cast<uint8_t>(10 + i);
        pages.push_back(p);
        p.pixels[kW + 2] = 200;
        p.pixels[3 * kW + 7] = 201;
        pages.push_back(p);
        p.pixels[0] = 202;
        p.pixels[kW + 2] = 203;
        pages.push_back(p);
    }
    Bytes firstFrame() const { return FlicBuilder::frame({color64(rgb6), byteRun(pages[0].pixels, kW, kH)}); }
    Bytes delta(size_t to) const { return FlicBuilder::frame({deltaFli(pages[to - 1].pixels, pages[to].pixels, kW, kH)}); }
};

Bytes fliOf(const std::vector<Bytes>& frames) {
    FlicBuilder b;
    b.type = FLIC_TYPE_FLI;
    b.width = kW;
    b.height = kH;
    b.oframe1 = 0;
    b.frames = frames;
    return b.build();
}

Bytes shifted(const Bytes& rgb) {
    Bytes out;
    for (uint8_t c : rgb) out.push_back(static_cast<uint8_t>(c >> 2));
    return out;
}

// Every page through fltLoad in each order that takes another road: one
// record stepping forward, a fresh record per page, and backwards.
void expectPages(const std::string& path, const std::vector<Page>& model) {
    EXPECT_TRUE(loadPages(path) == model) << "forward on one record";
    decodefix::LoadHost back;
    for (size_t p = model.size(); p >= 1; --p) {
        decodefix::LoadHost fresh;
        ASSERT_EQ(fresh.load(path, static_cast<int32_t>(p)), FLT_SUCCESS) << "page " << p;
        EXPECT_TRUE((Page{fresh.plane(), fresh.colors()}) == model[p - 1]) << "page " << p << " on a fresh record";
        ASSERT_EQ(back.load(path, static_cast<int32_t>(p)), FLT_SUCCESS) << "page " << p;
        EXPECT_TRUE((Page{back.plane(), back.colors()}) == model[p - 1]) << "page " << p << " going back";
    }
}

void expectFfmpegPages(const std::string& path, const std::vector<Page>& model, const std::string& out) {
    if (testsupport::ffmpegPath().empty()) return;
    std::vector<Page> frames = ffmpegFrames(path, kW, kH, out);
    ASSERT_EQ(frames.size(), model.size()) << "FFmpeg's frames";
    for (size_t i = 0; i < model.size(); ++i) {
        EXPECT_TRUE(frames[i].pixels == model[i].pixels) << "FFmpeg's pixels of page " << i + 1;
        EXPECT_TRUE(shifted(frames[i].rgb) == shifted(model[i].rgb)) << "FFmpeg's palette of page " << i + 1;
    }
}

}  // namespace

TEST(WriterQuirks, FramesOfTheOldTypeAreDecoded) {
    FliPages fli;
    testsupport::TempDir dir;
    const struct {
        const char* name;
        uint16_t first, second;
    } cases[] = {
        {"the delta frame of page 2", FRAME_TYPE, kOldFrameType},
        {"every frame", kOldFrameType, kOldFrameType},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file("old.fli");
        testsupport::writeFile(path, fliOf({withFrameType(fli.firstFrame(), c.first), withFrameType(fli.delta(1), c.second),
                                            fli.delta(2)}));
        expectPages(path, fli.pages);
        expectFfmpegPages(path, fli.pages, dir.file("old.raw"));
    }
}

// The edits rebuild images by decoding from frame 0, and the one they keep
// has to be the page the old-type frame shows.
TEST(WriterQuirks, EditsRebuildThroughOldTypeFrames) {
    std::mt19937 rng(23);
    std::vector<Page> pages = {randomPage(kW, kH, rng)};
    pages.push_back(nearPage(pages[0], 3, rng));
    pages.push_back(nearPage(pages[1], 3, rng));
    Bytes file = flicOf(kW, kH, pages, true);
    uint64_t second = frameOffset(file, 1);
    ASSERT_EQ(flicGetU16(&file[second + 16 + 4]), DELTA_FLC);
    flicPutU16(&file[second + 4], kOldFrameType);
    Page fresh = randomPage(kW, kH, rng);
    const EditRow cases[] = {
        {"insert at page 2", SaveMode::Insert, 2, {pages[0], fresh, pages[1], pages[2]}},
        {"replace page 1", SaveMode::Replace, 1, {fresh, pages[1], pages[2]}},
        {"delete page 1", SaveMode::Default, 1, {pages[1], pages[2]}},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        std::string path = dir.file("e.flc");
        testsupport::writeFile(path, file);
        ASSERT_EQ(c.apply(path, kW, kH, fresh), FLT_SUCCESS) << c.name;
        expectFile(path, c.model, true, c.name);
    }
}

// Frame 1 of two, its BYTE_RUN sub-chunk declared one byte longer than its
// frame holds while the run data ends exactly at the frame's end, as one
// current writer stores it.
TEST(WriterQuirks, LastSubChunkOnePastItsFrame) {
    FliPages fli;
    Page second = fli.pages[0];
    for (int i = 0; i < kW * kH; ++i) second.pixels[i] = static_cast<uint8_t>(100 - i);
    Bytes frame1 = FlicBuilder::frame({color64(fli.rgb6), byteRun(second.pixels, kW, kH)});
    size_t run = 16 + 6 + 4 + 768;
    ASSERT_EQ(flicGetU16(&frame1[run + 4]), BYTE_RUN);
    flicPutU32(&frame1[run], flicGetU32(&frame1[run]) + 1);
    testsupport::TempDir dir;
    std::string path = dir.file("over.fli");
    testsupport::writeFile(path, fliOf({fli.firstFrame(), frame1}));
    expectPages(path, {fli.pages[0], second});
    expectFfmpegPages(path, {fli.pages[0], second}, dir.file("over.raw"));
}
