// test_check.cpp -- flic_check: each kind of damage in a small file, with
// where it is and the line that says it; every cut of the samples found at
// the frame it cuts; the hostile corpus; and no file whose pages fail to
// read passes the check.
#include <gtest/gtest.h>

#include <flicfilter/flic.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"

using testsupport::Bytes;
using testsupport::FlicBuilder;

namespace {

// Asks twice: the first call has no array and only counts, the second fills a vector of exactly
// that size. With no damage the second call is skipped and both counts stay 0, so the last
// comparison still holds. The length may be smaller than the buffer, which is how the tests cut a
// file without copying it.
std::vector<flic_damage> check(const Bytes& bytes, size_t length) {
    int count = 0;
    EXPECT_EQ(flic_check_memory(bytes.data(), length, nullptr, 0, &count), FLIC_OK);
    std::vector<flic_damage> found(static_cast<size_t>(count));
    int again = 0;
    if (count > 0) {
        EXPECT_EQ(flic_check_memory(bytes.data(), length, found.data(), count, &again), FLIC_OK);
    }
    EXPECT_EQ(again, count);
    return found;
}
std::vector<flic_damage> check(const Bytes& bytes) { return check(bytes, bytes.size()); }

// Harmless entries don't count, so a non-empty list can still be undamaged, and an empty one
// always is.
bool damaged(const std::vector<flic_damage>& found) {
    for (const flic_damage& d : found)
        if (!d.harmless) return true;
    return false;
}

std::string text(const flic_damage& d) {
    char line[512];
    flic_damage_text(&d, line, sizeof line);
    return line;
}

// Overwrites four bytes in place, lowest byte first, so put32(b, 936, 31) leaves 1F 00 00 00
// there. The buffer must already reach at + 4, since nothing here grows it.
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Two 4x2 pages: frame 0 at 128 (808 bytes: COLOR_256 at 144, FLI_COPY at
// 922), frame 1 at 936 (30 bytes: FLI_COPY at 952); 966 bytes in all.
Bytes twoPages() {
    FlicBuilder b;
    b.width = 4;
    b.height = 2;
    Bytes grey(768);
    // Dividing by 3 gives each colour three equal bytes, from 0 for entry 0 up to 767 / 3 = 255
    // for the last.
    for (int i = 0; i < 768; ++i) grey[i] = static_cast<uint8_t>(i / 3);
    // Frame 0 is a 16-byte header, a 778-byte COLOR_256 and a 6 + 8 byte FLI_COPY: 16 + 778 + 14 =
    // 808. The offsets in the tests below are written out from this layout, so changing the image
    // size or the chunks means recomputing them all.
    b.frames.push_back(FlicBuilder::frame({FlicBuilder::color256(grey), FlicBuilder::copyChunk(Bytes(8, 1))}));
    b.frames.push_back(FlicBuilder::frame({FlicBuilder::copyChunk(Bytes(8, 2))}));
    return b.build();
}

// One way to spoil twoPages() and the entry the check must then give. A row uses an edit, a cut,
// or neither field's default: an empty function leaves the bytes alone.
struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    size_t cut;  // the length checked; 0: the whole file
    int kind, frame;
    // What these two hold depends on the kind: sizes in bytes for a cut, 3 frames counted against
    // 2 found for missing frames, width and height for a refused image size. The frame is -1 when
    // the damage is in the header.
    int64_t offset, declared, held;
    bool harmless;
    const char* line;
};

TEST(Check, SoundFileHasNoDamage) {
    EXPECT_TRUE(check(twoPages()).empty());
}

TEST(Check, EachDamageIsFoundWhereItIsAndSaid) {
    // The numbers follow from the layout of twoPages(). A cut at 960 leaves 960 - 936 = 24 of
    // frame 1's 30 bytes. A COLOR_256 claiming 808 bytes from 144 would end at 952, 16 past its
    // frame's end at 936, which has room for 936 - 144 = 792. Edits at 956 change the type of the
    // sub-chunk at 952, since the type follows the 4-byte size.
    const Case cases[] = {
        {"cut inside frame 1's FLI_COPY", nullptr, 960, FLIC_DAMAGE_FRAME_CUT, 1, 936, 30, 24, false,
         "frame 1 (page 2) at offset 936: ends 6 bytes early: size field says 30, file holds 24, inside its FLI_COPY"},
        {"the header's size, with that cut", nullptr, 960, FLIC_DAMAGE_SHORT_FILE, -1, 0, 966, 960, false,
         "header: ends 6 bytes early: size field says 966, file holds 960"},
        {"cut inside frame 1's header", nullptr, 940, FLIC_DAMAGE_FRAME_HEADER_CUT, 1, 936, 16, 4, false,
         "frame 1 (page 2) at offset 936: the file ends inside its 16-byte header, of which it holds 4"},
        {"more frames counted than held", [](Bytes& b) { put16(b, 6, 3); }, 0, FLIC_DAMAGE_FRAMES_MISSING, 2, 966, 3,
         2, false, "frame 2 (page 3) at offset 966: the file ends here, after 2 of the 3 frames the header counts"},
        {"a sub-chunk type no decoder has", [](Bytes& b) { put16(b, 956, 5); }, 0, FLIC_DAMAGE_CHUNK_TYPE, 1, 952, 14,
         0, false, "frame 1 (page 2), its type 5 at offset 952: a sub-chunk type no decoder reads"},
        {"a sub-chunk size below its header", [](Bytes& b) { put32(b, 952, 3); }, 0, FLIC_DAMAGE_CHUNK_SIZE, 1, 952, 3,
         0, false, "frame 1 (page 2), its FLI_COPY at offset 952: size field says 3, less than its 6-byte header"},
        {"a frame size below its header", [](Bytes& b) { put32(b, 936, 8); }, 0, FLIC_DAMAGE_FRAME_SIZE, 1, 936, 8, 0,
         false, "frame 1 (page 2) at offset 936: size field says 8, which leads to no next frame"},
        {"a sub-chunk past its frame, not the last", [](Bytes& b) { put32(b, 144, 808); }, 0,
         FLIC_DAMAGE_CHUNK_PAST_FRAME, 0, 144, 808, 792, false,
         "frame 0 (page 1), its COLOR_256 at offset 144: runs 16 bytes past its frame's end: size field says 808, "
         "frame holds 792"},
        {"the last sub-chunk a little past its frame", [](Bytes& b) { put32(b, 952, 16); }, 0,
         FLIC_DAMAGE_CHUNK_PAST_FRAME, 1, 952, 16, 14, true,
         "frame 1 (page 2), its FLI_COPY at offset 952: runs 2 bytes past its frame's end: size field says 16, "
         "frame holds 14"},
        {"a frame counting a byte past the file", [](Bytes& b) { put32(b, 936, 31); }, 0, FLIC_DAMAGE_FRAME_CUT, 1,
         936, 31, 30, true, "frame 1 (page 2) at offset 936: ends 1 byte early: size field says 31, file holds 30"},
        {"a header counting a byte past the file", [](Bytes& b) { put32(b, 0, 967); }, 0, FLIC_DAMAGE_SHORT_FILE, -1,
         0, 967, 966, true, "header: ends 1 byte early: size field says 967, file holds 966"},
        {"a page that does not decode", [](Bytes& b) { put16(b, 956, 7); }, 0, FLIC_DAMAGE_DECODE, 1, 936, 0, 0, false,
         "frame 1 (page 2) at offset 936: does not decode: read failed or the file is cut short"},
        {"not a FLIC file", [](Bytes& b) { put16(b, 4, 0x1234); }, 0, FLIC_DAMAGE_NOT_FLIC, -1, 4, 0x1234, 0, false,
         "header: type 0x1234 at offset 4 is neither FLI (0xAF11) nor FLC (0xAF12)"},
        {"an FLC of 16 bits", [](Bytes& b) { put16(b, 12, 16); }, 0, FLIC_DAMAGE_DEPTH, -1, 12, 16, 0, false,
         "header: depth 16, where an FLC has 8"},
        {"an FLI too wide", [](Bytes& b) { put16(b, 4, 0xAF11), put16(b, 8, 400); }, 0, FLIC_DAMAGE_IMAGE_SIZE, -1, 8,
         400, 2, false, "header: an image of 400x2, which no reader holds"},
        {"too many frames", [](Bytes& b) { put16(b, 6, 4001); }, 0, FLIC_DAMAGE_FRAME_COUNT, -1, 6, 4001, 0, false,
         "header: 4,001 frames, more than the 4000 a file holds"},
        {"frames inside the header", [](Bytes& b) { put32(b, 80, 64); }, 0, FLIC_DAMAGE_FIRST_FRAME, -1, 80, 64, 966,
         false, "header: the first frame's offset 64 lies inside the 128-byte header"},
        {"frames past the end", [](Bytes& b) { put32(b, 80, 5000); }, 0, FLIC_DAMAGE_FIRST_FRAME, -1, 80, 5000, 966,
         false, "header: the first frame's offset 5,000 lies past the end of the file, which holds 966 bytes"},
        {"shorter than a header", nullptr, 100, FLIC_DAMAGE_SHORT_HEADER, -1, 0, 128, 100, false,
         "header: the file holds 100 bytes, less than the 128-byte header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each row, so one row's edit never reaches the next.
        Bytes bytes = twoPages();
        if (c.damage) c.damage(bytes);
        std::vector<flic_damage> found = check(bytes, c.cut ? c.cut : bytes.size());
        // One fault can give several entries: the cut at 960 is reported both as a short file and
        // as a cut frame, which the first two rows check in turn. So the entry is picked by kind,
        // and the last of that kind is taken.
        const flic_damage* match = nullptr;
        for (const flic_damage& d : found)
            if (d.kind == c.kind) match = &d;
        // Has to be an ASSERT, because the lines below dereference the match.
        ASSERT_NE(match, nullptr);
        EXPECT_EQ(match->frame, c.frame);
        EXPECT_EQ(match->offset, c.offset);
        EXPECT_EQ(match->declared, c.declared);
        EXPECT_EQ(match->held, c.held);
        EXPECT_EQ(match->harmless != 0, c.harmless);
        EXPECT_EQ(text(*match), c.line);
        // Looks at the whole list, not just the match: a harmless row fails if any other entry is
        // serious.
        EXPECT_EQ(damaged(found), !c.harmless);
    }
}

TEST(Check, RefusesBadArguments) {
    int count = 0;
    flic_damage one;
    EXPECT_EQ(flic_check(nullptr, &one, 1, &count), FLIC_E_ARGUMENT);
    // A null array is refused here because the capacity is 1; check() above passes null with
    // capacity 0 and expects success.
    EXPECT_EQ(flic_check("x.flc", nullptr, 1, &count), FLIC_E_ARGUMENT);
    EXPECT_EQ(flic_check("x.flc", &one, 1, nullptr), FLIC_E_ARGUMENT);
    EXPECT_EQ(flic_check("/nonexistent/x.flc", &one, 1, &count), FLIC_E_OPEN);
    // Fewer places than damages: the count tells them all, the first are kept.
    Bytes bytes = twoPages();
    ASSERT_EQ(flic_check_memory(bytes.data(), 960, &one, 1, &count), FLIC_OK);
    EXPECT_EQ(count, 2);
    // The header's entry comes before the frame's, so it is the one kept when there is room for
    // one.
    EXPECT_EQ(one.kind, FLIC_DAMAGE_SHORT_FILE);
}

TEST(Check, ListsEveryChunkInFileOrder) {
    testsupport::TempDir dir;
    std::string path = dir.file("two.flc");
    testsupport::writeFile(path, twoPages());
    flic_chunk chunks[8];
    int count = 0;
    ASSERT_EQ(flic_list_chunks(path.c_str(), chunks, 8, &count), FLIC_OK);
    // Sub 0 is the frame itself, with its count of sub-chunks; its sub-chunks follow as 1, 2 and
    // so on, with a count of 0.
    const flic_chunk want[] = {
        {0, 0, 0xF1FA, 2, 128, 808}, {0, 1, 4, 0, 144, 778}, {0, 2, 16, 0, 922, 14},
        {1, 0, 0xF1FA, 1, 936, 30},  {1, 1, 16, 0, 952, 14},
    };
    // Stops the test on a wrong count, which keeps the loop inside the five wanted entries.
    ASSERT_EQ(count, 5);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chunks[i].frame, want[i].frame);
        EXPECT_EQ(chunks[i].sub, want[i].sub);
        EXPECT_EQ(chunks[i].type, want[i].type);
        EXPECT_EQ(chunks[i].chunks, want[i].chunks);
        EXPECT_EQ(chunks[i].offset, want[i].offset);
        EXPECT_EQ(chunks[i].size, want[i].size);
    }
    EXPECT_STREQ(flic_chunk_name(16), "FLI_COPY");
    EXPECT_EQ(flic_chunk_name(5), nullptr);
}

// Whether every page of the bytes reads through the library.
bool everyPageReads(const Bytes& bytes, size_t length) {
    flic_file* f = nullptr;
    // A file that won't open counts as not reading, so cuts inside the header return false here.
    if (flic_open_memory(bytes.data(), length, &f) != FLIC_OK) return false;
    flic_info info;
    flic_get_info(f, &info);
    std::vector<uint8_t> indices(static_cast<size_t>(info.width) * info.height);
    bool reads = true;
    for (int page = 1; reads && page <= info.frames; ++page)
        reads = flic_read_page(f, page, indices.data(), info.width, nullptr) == FLIC_OK;
    flic_close(f);
    return reads;
}

uint32_t u32(const Bytes& b, size_t at) {
    // The top byte is widened before the shift because a byte of 128 or more shifted by 24 would
    // not fit a signed int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The damage a cut at `cut` must be reported as: the piece of the file it
// falls in, walked here from the frame sizes alone.
void expectCutFound(const Bytes& bytes, size_t cut) {
    std::vector<flic_damage> found = check(bytes, cut);
    ASSERT_TRUE(damaged(found)) << "cut at " << cut;
    // Kind, place and bytes held must all agree in one entry that is not harmless.
    auto has = [&](int kind, int64_t offset, int64_t held) {
        for (const flic_damage& d : found)
            if (d.kind == kind && d.offset == offset && d.held == held && !d.harmless) return true;
        return false;
    };
    if (cut < 128) {
        EXPECT_TRUE(has(FLIC_DAMAGE_SHORT_HEADER, 0, static_cast<int64_t>(cut))) << "cut at " << cut;
        return;
    }
    EXPECT_TRUE(has(FLIC_DAMAGE_SHORT_FILE, 0, static_cast<int64_t>(cut))) << "cut at " << cut;
    // The header's field at 80 gives the first frame's offset, and 0 there means right after the
    // 128-byte header. It is read from the uncut bytes, as is everything in this walk.
    uint32_t at = u32(bytes, 80) ? u32(bytes, 80) : 128;
    if (cut < at) {
        EXPECT_TRUE(has(FLIC_DAMAGE_FIRST_FRAME, 80, static_cast<int64_t>(cut))) << "cut at " << cut;
        return;
    }
    uint16_t frames = static_cast<uint16_t>(bytes[6] | bytes[7] << 8);
    // On each turn the cut is at or beyond the frame's start, so the first frame ending after the
    // cut is the one it falls in. The sizes must lead forward to the end: a size of 0 would never
    // advance.
    for (int frame = 0; at < bytes.size(); ++frame) {
        uint32_t size = u32(bytes, at);
        if (cut < at + size) {
            int64_t held = static_cast<int64_t>(cut - at);
            // In the layout of twoPages(), a cut at 936 leaves frame 1 wholly missing with 1 frame
            // held, one at 940 leaves 4 bytes of its header, and one at 960 leaves 24 bytes, past
            // the header. If the cut falls exactly after the last counted frame, only a further,
            // uncounted frame is lost, and the short-file entry above is enough.
            bool located = cut == at ? frame == frames || has(FLIC_DAMAGE_FRAMES_MISSING, at, frame)
                         : held < 16 ? has(FLIC_DAMAGE_FRAME_HEADER_CUT, at, held)
                                     : has(FLIC_DAMAGE_FRAME_CUT, at, held);
            EXPECT_TRUE(located) << "cut at " << cut << " in frame " << frame << " at " << at;
            return;
        }
        at += size;
    }
}

TEST(Check, FindsEveryCutOfTheSamples) {
    if (testsupport::sharedDir().empty()) GTEST_SKIP() << "no samples";
    // Every cut of the small files; of a.fli (102 KB of 384 frames) the
    // edges of every 8th frame and every 499th byte besides.
    for (const char* name : {"2422.flc", "hopper.fli", "a.fli"}) {
        SCOPED_TRACE(name);
        Bytes bytes = testsupport::readFile(testsupport::samplePath(name));
        // The uncut file must have no serious damage, so that what is found later comes from the
        // cut, and so that the walk can follow its frame sizes.
        ASSERT_FALSE(damaged(check(bytes)));
        bool sparse = bytes.size() > 50000;
        std::vector<size_t> cuts;
        for (size_t cut = 0; cut < bytes.size(); cut += sparse ? 499 : 1) cuts.push_back(cut);
        int frame = 0;
        // The four edges are the last byte before a frame, its exact start, one byte short of its
        // 16-byte header, and the header with no body. They sit on both sides of each case
        // expectCutFound tells apart, which steps of 499 could miss.
        if (sparse)
            for (uint32_t at = 128; at < bytes.size(); at += u32(bytes, at), ++frame)
                for (size_t edge : {at - 1, at, at + 15, at + 16})
                    if (frame % 8 == 0 && edge < bytes.size()) cuts.push_back(edge);
        for (size_t cut : cuts) expectCutFound(bytes, cut);
    }
}

TEST(Check, HostileCorpusIsReportedInsideEachFile) {
    std::string dir = testsupport::samplePath("bad");
    std::vector<std::string> names = testsupport::listDir(dir);
    if (testsupport::sharedDir().empty() || names.empty()) GTEST_SKIP() << "samples/bad absent";
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Bytes bytes = testsupport::readFile(dir + "/" + name);
        std::vector<flic_damage> found = check(bytes);
        // A file a reader trips over is damaged for the check too.
        if (!everyPageReads(bytes, bytes.size())) {
            // Holds one way only: a file whose pages all read may still be reported as damaged.
            EXPECT_TRUE(damaged(found));
        }
        // Every file here must give at least one entry, even if only a harmless one.
        ASSERT_FALSE(found.empty());
        for (const flic_damage& d : found) {
            EXPECT_GE(d.offset, 0);
            EXPECT_LT(d.offset, static_cast<int64_t>(bytes.size())) << text(d);
        }
    }
}

TEST(Check, NoCutThatKeepsAPageFromReadingPasses) {
    if (testsupport::sharedDir().empty()) GTEST_SKIP() << "no samples";
    Bytes bytes = testsupport::readFile(testsupport::samplePath("2422.flc"));
    // The reader decides here which cuts matter, instead of the walk over frame sizes. A cut that
    // leaves every page readable is not judged.
    for (size_t cut = 0; cut < bytes.size(); cut += 13)
        if (!everyPageReads(bytes, cut)) {
            EXPECT_TRUE(damaged(check(bytes, cut))) << "cut at " << cut;
        }
}

}  // namespace
