// test_pack_choices.cpp -- what the packer stores for each kind of change,
// in both variants, and that every page and the ring frame come back.
#include <random>

#include "encode/encode.h"
#include "pack/pack_internal.h"
#include "pack_fixtures.h"

using namespace packtest;

namespace {

const int kW = 8, kH = 4;

// Pixels come in runs of three with values 1 to 5 (1, 1, 1, 2, 2, 2, ...), running on across row
// ends. There is no 0, so a black page is a change in every pixel, and the palette holds multiples
// of 4, which an FLI gives back exactly.
Page basePage(int w, int h) {
    Page p;
    p.pixels.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<uint8_t>(1 + (i / 3) % 5);
    p.colors = ramp();
    return p;
}

// `change` gets a copy of page 1 and the width. It is a plain function pointer, so the lambdas in
// the table cannot capture anything. The lists name the chunks in stored order; an empty list
// means a frame without chunks.
struct ChoiceCase {
    const char* name;
    int w, h;
    void (*change)(Page& next, int w);   // page 2 from page 1
    std::vector<uint16_t> flc, fli;       // chunk types of frame 1
};

// The expected type is the one with the fewest bytes. One changed pixel takes 6 + 4 + 1 + 2 + 1 =
// 14 bytes as DELTA_FLI against 16 as DELTA_FLC, which stores pixels in pairs. One value
// everywhere takes 6 + 4 * 3 = 18 as BYTE_RUN against 38 as a copy, and BLACK is a 6-byte header
// alone. For the last pixel of an odd row both deltas come to 14, and DELTA_FLI is expected on
// that tie.
const ChoiceCase kChoices[] = {
    {"page equal to the previous", kW, kH, [](Page&, int) {}, {}, {}},
    {"one pixel changed", kW, kH, [](Page& p, int w) { p.pixels[2 * w + 3] = 77; }, {DELTA_FLI}, {DELTA_FLI}},
    {"a row of two alternating colours", kW, kH,
     [](Page& p, int w) {
         // The pair 30, 31 repeats, so DELTA_FLC stores the row as one repeated word, 16 bytes in
         // all. DELTA_FLI sees no equal neighbours and needs all 8 pixels, 21 bytes, but it is
         // what an FLI gets.
         for (int x = 0; x < w; ++x) p.pixels[w + x] = static_cast<uint8_t>(30 + x % 2);
     },
     {DELTA_FLC}, {DELTA_FLI}},
    {"all pixels changed, no two alike", kW, kH,
     [](Page& p, int) {
         // The 32 values 100 to 193 are all different, so runs only add overhead: the copy takes 6
         // + 32 = 38 bytes, BYTE_RUN 6 + 4 * 10 = 46.
         for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<uint8_t>(100 + i * 3);
     },
     {FLI_COPY}, {FLI_COPY}},
    {"all pixels changed to one value", kW, kH, [](Page& p, int) { std::fill(p.pixels.begin(), p.pixels.end(), 9); },
     {BYTE_RUN}, {BYTE_RUN}},
    {"all pixels black", kW, kH, [](Page& p, int) { std::fill(p.pixels.begin(), p.pixels.end(), 0); }, {BLACK},
     {BLACK}},
    {"palette change alone", kW, kH, [](Page& p, int) { p.colors[3 * 5 + 1] = 200; }, {COLOR_256}, {COLOR_64}},
    {"odd width, last pixel of a row", 5, 3, [](Page& p, int w) { p.pixels[2 * w - 1] = 66; }, {DELTA_FLI},
     {DELTA_FLI}},
    {"odd width, whole rows changed", 7, 3,
     [](Page& p, int w) {
         // With 7 pixels DELTA_FLC needs an extra word for the odd last one: 22 bytes against 6 +
         // 4 + 3 + 7 = 20 for DELTA_FLI.
         for (int x = 0; x < w; ++x) p.pixels[w + x] = static_cast<uint8_t>(30 + x);
     },
     {DELTA_FLI}, {DELTA_FLI}},
};

// Keeps the stored order, so the comparisons below also fix that colours come before pixels.
std::vector<uint16_t> typesOf(const Frame& f) {
    std::vector<uint16_t> t;
    for (const Chunk& c : f) t.push_back(c.type);
    return t;
}

}  // namespace

TEST(PackChoices, EachChangeGetsItsSmallestChunkAndEveryPageComesBack) {
    for (const ChoiceCase& c : kChoices) {
        for (uint16_t type : {uint16_t(FLIC_TYPE_FLC), uint16_t(FLIC_TYPE_FLI)}) {
            SCOPED_TRACE(std::string(c.name) + (type == FLIC_TYPE_FLI ? " (FLI)" : " (FLC)"));
            std::vector<Page> pages = {basePage(c.w, c.h)};
            pages.push_back(pages[0]);
            // Only the copy is altered; pages[0] stays as the reference for the first frame and
            // for the ring frame.
            c.change(pages[1], c.w);
            testsupport::TempDir dir;
            testsupport::writeFile(dir.file("in.flc"), plainFlc(c.w, c.h, pages));
            FlicPackReport report;
            ASSERT_EQ(pack(dir.file("in.flc"), dir.file("out"), type, &report), FLT_SUCCESS);
            EXPECT_EQ(readHeader(dir.file("out")).type, type);
            std::vector<Frame> frames = framesOf(testsupport::readFile(dir.file("out")));
            // Two pages and the ring frame, which framesOf counts beyond the header's frame count.
            ASSERT_EQ(frames.size(), 3u);
            // The first image is expected as BYTE_RUN in every case, even where a copy would be
            // smaller: the 5x3 page takes 23 bytes as runs and 21 as a copy. The smallest-chunk
            // choice is thus tested on frame 1 only.
            std::vector<uint16_t> first = {uint16_t(type == FLIC_TYPE_FLI ? COLOR_64 : COLOR_256), BYTE_RUN};
            EXPECT_EQ(typesOf(frames[0]), first);
            EXPECT_EQ(typesOf(frames[1]), type == FLIC_TYPE_FLI ? c.fli : c.flc);
            std::vector<Page> got = decodeAll(dir.file("out"), true);
            ASSERT_EQ(got.size(), 3u);
            EXPECT_TRUE(got[0] == pages[0]);
            EXPECT_TRUE(got[1] == pages[1]);
            // decodeAll goes on from the last page, so this holds only if the ring frame undoes
            // the change made in frame 1.
            EXPECT_TRUE(got[2] == pages[0]) << "the ring frame gives page 1 back";
        }
    }
}

TEST(PackChoices, AnEqualPageIsAFrameWithoutChunksAndAPaletteChangeOnlyItsEntries) {
    std::vector<Page> pages = {basePage(kW, kH)};
    pages.push_back(pages[0]);
    pages.push_back(pages[0]);
    // Each new value differs from the one in ramp(), so exactly entries 5, 6 and 9 change: byte 16
    // goes from 192 to 200, byte 18 from 248 to 100 and byte 29 from 44 to 16.
    pages[2].colors[3 * 5 + 1] = 200;
    pages[2].colors[3 * 6] = 100;
    pages[2].colors[3 * 9 + 2] = 16;
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("in.flc"), plainFlc(kW, kH, pages));
    FlicPackReport report;
    ASSERT_EQ(pack(dir.file("in.flc"), dir.file("out.flc"), FLIC_TYPE_FLC, &report), FLT_SUCCESS);
    std::vector<Frame> frames = framesOf(testsupport::readFile(dir.file("out.flc")));
    // Three pages and the ring frame.
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[1].size(), 0u) << "the frame header alone";
    ASSERT_EQ(frames[2].size(), 1u) << "the colours alone";
    // Entries 5 and 6, then entry 9 three entries on.
    Bytes colors = {2, 0, 5, 2};
    // Entry e has its bytes at 3 * e, so 15 to 20 are entries 5 and 6. The next packet's skip
    // counts from the entry after the last one set: 9 - 7 = 2.
    colors.insert(colors.end(), pages[2].colors.begin() + 15, pages[2].colors.begin() + 21);
    colors.insert(colors.end(), {2, 1});
    colors.insert(colors.end(), pages[2].colors.begin() + 27, pages[2].colors.begin() + 30);
    EXPECT_EQ(frames[2][0].payload, colors);
}

TEST(PackRing, RestoresPageOnesColoursOnlyWhenTheLastPageHasOthers) {
    struct RingCase {
        const char* name;
        bool otherColors;
        size_t pages;
        std::vector<uint16_t> ring;
    };
    // With one page the ring frame leads from page 1 to itself and needs nothing. With the same
    // colours on each page it carries pixels alone.
    const RingCase cases[] = {
        {"one page", false, 1, {}},
        {"same colours", false, 3, {DELTA_FLI}},
        {"last page with other colours", true, 3, {COLOR_256, DELTA_FLI}},
    };
    const int w = 64, h = 32;  // large enough for the packed file to be smaller than the plain one
    for (const RingCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Page> pages;
        for (size_t i = 0; i < c.pages; ++i) {
            pages.push_back(basePage(w, h));
            // Page i has its mark at pixel i, so the last of three pages differs from page 1 at
            // pixels 0 and 2 only, which makes the ring frame a small delta.
            pages.back().pixels[i] = 50;
            // The last page gets ramp(2), which shifts each component by 26 modulo 64 before
            // scaling. No byte matches page 1's, so the palette cannot be split into packets.
            if (c.otherColors && i > 0) pages.back().colors = ramp(static_cast<int>(i));
        }
        testsupport::TempDir dir;
        testsupport::writeFile(dir.file("in.flc"), plainFlc(w, h, pages));
        FlicPackReport report;
        ASSERT_EQ(pack(dir.file("in.flc"), dir.file("out.flc"), FLIC_TYPE_FLC, &report), FLT_SUCCESS);
        Bytes out = testsupport::readFile(dir.file("out.flc"));
        std::vector<Frame> frames = framesOf(out);
        EXPECT_EQ(typesOf(frames.back()), c.ring);
        if (c.otherColors) {
            // 6 bytes of header, 2 of packet count, 2 of skip and count, and 768 of colours.
            EXPECT_EQ(frames.back()[0].size, 778u) << "one packet of the whole palette";
        }
        if (c.pages == 1) {
            // The word at 80 is the offset of the first frame, and that frame starts with its own
            // size; together they give where the ring frame begins.
            uint32_t ring = flicGetU32(&out[80]) + flicGetU32(&out[flicGetU32(&out[80])]);
            EXPECT_EQ(out.size() - ring, 16u) << "the ring frame of one page is a frame header alone";
        }
        std::vector<Page> got = decodeAll(dir.file("out.flc"), true);
        EXPECT_TRUE(got.back() == pages[0]);
    }
}

TEST(PackFirstFrame, KeepsThePostageStampByteForByte) {
    Bytes stampPayload;
    testsupport::putU16(stampPayload, 2);   // height
    testsupport::putU16(stampPayload, 3);   // width
    testsupport::putU16(stampPayload, 1);   // colour type
    Bytes image = {0, 1, 2, 3, 4, 5};
    // An inner chunk of its own: size 12 is its 6-byte header and the 3 * 2 pixels that follow.
    stampPayload.insert(stampPayload.end(), {12, 0, 0, 0, 16, 0});
    stampPayload.insert(stampPayload.end(), image.begin(), image.end());
    Bytes stamp = testsupport::FlicBuilder::chunk(PSTAMP, stampPayload);
    std::vector<Page> pages = {basePage(kW, kH), basePage(kW, kH)};
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("in.flc"), plainFlc(kW, kH, pages, 0, stamp));
    FlicPackReport report;
    ASSERT_EQ(pack(dir.file("in.flc"), dir.file("out.flc"), FLIC_TYPE_FLC, &report), FLT_SUCCESS);
    std::vector<Frame> frames = framesOf(testsupport::readFile(dir.file("out.flc")));
    // Stamp, colours and pixels: the packer writes the last two anew, but the stamp has to stay in
    // front with its payload unchanged.
    ASSERT_EQ(frames[0].size(), 3u);
    EXPECT_EQ(frames[0][0].type, PSTAMP);
    EXPECT_EQ(frames[0][0].payload, stampPayload);
}

// The search for frame 0's stamp steps over the sub-chunks before it as
// every frame walk does: a size that would stand still, or carry the walk
// past what a seek reaches, is a format fault, whatever chunk follows.
TEST(PackFirstFrame, StampSearchRefusesSizesThatCannotStep) {
    // A size of 2 is less than the 6-byte chunk header. The other, added to the chunk's position
    // 144, gives 0x80000080, which is past the largest signed 32-bit offset.
    const struct {
        const char* name;
        uint32_t colorChunkSize;
    } cases[] = {{"below a chunk header", 2}, {"past a seek's reach", 0x7FFFFFF0u}};
    Bytes stamp = testsupport::FlicBuilder::chunk(PSTAMP, {1, 0, 1, 0, 1, 0, 7, 0, 0, 0, 16, 0, 5});
    Page page = basePage(kW, kH);
    for (const auto& c : cases) {
        testsupport::FlicBuilder b;
        b.width = kW;
        b.height = kH;
        b.frames.push_back(testsupport::FlicBuilder::frame({testsupport::FlicBuilder::color256(page.colors), stamp,
                                                            testsupport::FlicBuilder::copyChunk(page.pixels)}));
        Bytes source = b.build();
        // 128 bytes of file header and 16 of frame header lead to the size field of the colour
        // chunk. That chunk stands before the stamp, so the search has to step over it to find the
        // stamp.
        flicPutU32(&source[128 + 16], c.colorChunkSize);
        testsupport::TempDir dir;
        testsupport::writeFile(dir.file("in.flc"), source);
        FlicPackReport report;
        EXPECT_EQ(pack(dir.file("in.flc"), dir.file("out.flc"), FLIC_TYPE_FLC, &report), FLT_ERR_FORMAT) << c.name;
    }
}

// Frames of the old type 0xF5FA are read as frames: their pages and the
// stamp of the first come back.
TEST(PackFirstFrame, ReadsFramesOfTheOldType) {
    Bytes stampPayload;
    testsupport::putU16(stampPayload, 1);   // height
    testsupport::putU16(stampPayload, 2);   // width
    testsupport::putU16(stampPayload, 1);   // colour type
    stampPayload.insert(stampPayload.end(), {8, 0, 0, 0, 16, 0, 7, 9});
    Bytes stamp = testsupport::FlicBuilder::chunk(PSTAMP, stampPayload);
    std::vector<Page> pages = {basePage(kW, kH), basePage(kW, kH)};
    pages[1].pixels[5] = 99;
    Bytes source = plainFlc(kW, kH, pages, 0, stamp);
    // Steps from frame to frame by the stored sizes and rewrites only the type field, so the loop
    // marks each frame up to the end of the file.
    for (size_t at = 128; at < source.size(); at += flicGetU32(&source[at])) flicPutU16(&source[at + 4], 0xF5FA);
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("in.flc"), source);
    FlicPackReport report;
    ASSERT_EQ(pack(dir.file("in.flc"), dir.file("out.flc"), FLIC_TYPE_FLC, &report), FLT_SUCCESS);
    std::vector<Frame> frames = framesOf(testsupport::readFile(dir.file("out.flc")));
    ASSERT_FALSE(frames.empty());
    ASSERT_FALSE(frames[0].empty());
    EXPECT_EQ(frames[0][0].type, PSTAMP);
    EXPECT_EQ(frames[0][0].payload, stampPayload);
    // Without the ring frame, so the count compared is that of the pages.
    std::vector<Page> got = decodeAll(dir.file("out.flc"), false);
    ASSERT_EQ(got.size(), pages.size());
    for (size_t i = 0; i < pages.size(); ++i) EXPECT_TRUE(got[i] == pages[i]) << "page " << i + 1;
}

// Random animations of many sizes: sparse changes, runs, palette changes,
// pages equal to the one before; both variants must give every page back.
TEST(PackRoundTrip, RandomAnimationsInBothVariants) {
    // The seed is fixed, so each run builds the same animations. The generator runs on through all
    // sizes, so adding or removing one changes the pages of those after it.
    std::mt19937 rng(7);
    // From a single pixel over odd widths to 301, wider than a byte can count. 320x200 is the
    // largest image an FLI takes, and 600x3 is packed as FLC only.
    const int sizes[][2] = {{1, 1}, {2, 3}, {3, 2}, {8, 4}, {17, 5}, {64, 3}, {301, 4}, {320, 200}, {600, 3}};
    for (const auto& size : sizes) {
        int w = size[0], h = size[1];
        std::vector<Page> pages = {basePage(w, h)};
        for (int k = 1; k < 6; ++k) {
            Page p = pages.back();
            // Kind 3 has no branch below: the page stays equal to the one before it.
            int kind = static_cast<int>(rng() % 4);
            size_t n = p.pixels.size();
            if (kind == 0)
                for (size_t i = 0; i < 1 + n / 20; ++i) p.pixels[rng() % n] = static_cast<uint8_t>(rng() % 4);
            if (kind == 1) {
                // The length runs from 1 to n - start, so the fill ends inside the page but may
                // cross several rows.
                size_t start = rng() % n, len = rng() % (n - start) + 1;
                std::fill(p.pixels.begin() + start, p.pixels.begin() + start + len, static_cast<uint8_t>(rng()));
            }
            // Multiples of 4 up to 252 survive the 6-bit palette of an FLI, so both variants can
            // be compared with the same pages.
            if (kind == 2)
                for (int i = 0; i < 10; ++i) p.colors[rng() % 768] = static_cast<uint8_t>((rng() % 64) * 4);
            pages.push_back(p);
        }
        for (uint16_t type : {uint16_t(FLIC_TYPE_FLC), uint16_t(FLIC_TYPE_FLI)}) {
            if (type == FLIC_TYPE_FLI && (w > FLI_MAX_WIDTH || h > FLI_MAX_HEIGHT)) continue;
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (type == FLIC_TYPE_FLI ? " FLI" : " FLC"));
            testsupport::TempDir dir;
            testsupport::writeFile(dir.file("in.flc"), plainFlc(w, h, pages));
            FlicPackReport report;
            ASSERT_EQ(pack(dir.file("in.flc"), dir.file("out"), type, &report), FLT_SUCCESS);
            std::vector<Page> got = decodeAll(dir.file("out"), true);
            // The ring frame comes as one page more, after the last.
            ASSERT_EQ(got.size(), pages.size() + 1);
            for (size_t i = 0; i < pages.size(); ++i) EXPECT_TRUE(got[i] == pages[i]) << "page " << i + 1;
            EXPECT_TRUE(got.back() == pages[0]) << "ring frame";
            // A packed file packs to itself.
            ASSERT_EQ(pack(dir.file("out"), dir.file("again"), type, &report), FLT_SUCCESS);
            // The packed file decodes to the same pages, so packing it again must arrive at the
            // same chunks and the same bytes.
            EXPECT_EQ(testsupport::readFile(dir.file("again")), testsupport::readFile(dir.file("out")));
        }
    }
}

TEST(PackFli, RefusesImagesLargerThan320x200BeforeWriting) {
    // Each size is over one limit by a single pixel and well inside the other, so width and height
    // are checked separately.
    for (auto size : {std::pair<int, int>{321, 2}, {4, 201}}) {
        std::vector<Page> pages = {basePage(size.first, size.second)};
        testsupport::TempDir dir;
        testsupport::writeFile(dir.file("in.flc"), plainFlc(size.first, size.second, pages));
        FlicPackReport report;
        EXPECT_EQ(pack(dir.file("in.flc"), dir.file("out.fli"), FLIC_TYPE_FLI, &report), FLT_ERR_SIZE);
        // The size is refused before the output is created, so not even an empty file may be left.
        EXPECT_FALSE(testsupport::fileExists(dir.file("out.fli")));
    }
}

TEST(PackFli, RoundsColoursToSixBitsAndCountsThem) {
    std::vector<Page> pages = {basePage(kW, kH)};
    // Components go to the nearest multiple of 4, at most 252: 255 would round to 256 and is held
    // at 63 * 4, and 130, halfway, goes up to 132.
    pages[0].colors[0] = 255;  // -> 252
    pages[0].colors[1] = 3;    // -> 4
    pages[0].colors[2] = 1;    // -> 0
    pages.push_back(pages[0]);
    pages[1].colors[5] = 130;  // -> 132
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("in.flc"), plainFlc(kW, kH, pages));
    FlicPackReport report;
    ASSERT_EQ(pack(dir.file("in.flc"), dir.file("out.fli"), FLIC_TYPE_FLI, &report), FLT_SUCCESS);
    // The source stores a whole palette in each frame. Frame 0 sets three components that need
    // rounding; frame 1 sets the same three again and a fourth, which makes 7.
    EXPECT_EQ(report.colorsRounded, 3u + 4u) << "each time a colour chunk of the source sets one";
    std::vector<Page> got = decodeAll(dir.file("out.fli"), false);
    EXPECT_EQ(got[0].colors[0], 252);
    EXPECT_EQ(got[0].colors[1], 4);
    EXPECT_EQ(got[0].colors[2], 0);
    EXPECT_EQ(got[1].colors[5], 132);
}

// A pack that would come out larger keeps the source byte for byte, unless
// it changes the variant or the speed; one of one page without a ring frame
// shows it (the ring frame outweighs what the image's packing saves).
TEST(PackFile, NeverLargerThanTheSourceItKeeps) {
    std::vector<Page> pages = {basePage(kW, kH)};
    testsupport::TempDir dir;
    // The plain file has 128 + 16 + 778 + 38 = 960 bytes. BYTE_RUN would save 2 of them, but the
    // ring frame adds 16, so the packed file would have 974.
    Bytes source = plainFlc(kW, kH, pages);
    testsupport::writeFile(dir.file("in.flc"), source);
    FlicPackReport report;
    ASSERT_EQ(pack(dir.file("in.flc"), dir.file("out.flc"), 0, &report), FLT_SUCCESS);
    EXPECT_EQ(testsupport::readFile(dir.file("out.flc")), source);
    EXPECT_EQ(report.size, source.size());
    // The new speed has to reach the file, so keeping the source is no longer possible and the
    // larger result is accepted.
    ASSERT_EQ(pack(dir.file("in.flc"), dir.file("fast.flc"), 0, &report, 1, 40), FLT_SUCCESS);
    EXPECT_GT(report.size, source.size()) << "a new speed is written";
    // The variant changes here, so this file too is written anew, whatever its size.
    ASSERT_EQ(pack(dir.file("in.flc"), dir.file("out.fli"), FLIC_TYPE_FLI, &report), FLT_SUCCESS);
    EXPECT_EQ(readHeader(dir.file("out.fli")).type, FLIC_TYPE_FLI);
    for (const char* name : {"out.flc", "fast.flc", "out.fli"}) {
        // The ring frame is left out because out.flc is the kept source, which has none to decode.
        std::vector<Page> got = decodeAll(dir.file(name), false);
        ASSERT_EQ(got.size(), 1u) << name;
        EXPECT_EQ(got[0].pixels, pages[0].pixels) << name;
    }
}
