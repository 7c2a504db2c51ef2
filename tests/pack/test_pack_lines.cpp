// test_pack_lines.cpp -- the packer's delta and BYTE_RUN lines: what each
// kind of change (or row) becomes, and that every line, of a table and of
// random rows, decodes back to the new row through the module's decoder, no
// larger than the line the module's own encoder makes.
#include <random>

#include "encode/encode.h"
#include "pack/pack_internal.h"
#include "pack_fixtures.h"

using namespace packtest;

namespace {

enum LineKind { FLC_LINE, FLI_LINE, IMAGE_LINE };

// The line turning previous into next (a BYTE_RUN line: of next alone);
// empty for an unchanged DELTA_FLC row.
Bytes encodeLine(LineKind kind, const Bytes& previous, const Bytes& next) {
    int32_t w = static_cast<int32_t>(next.size());
    Bytes line(PACK_LINE_BYTES(w)), work(packLineWorkBytes(w));
    uint32_t n = kind == FLC_LINE   ? packDeltaFlcLine(previous.data(), next.data(), w, line.data(), work.data())
                 : kind == FLI_LINE ? packDeltaFliLine(previous.data(), next.data(), w, line.data(), work.data())
                                    : packByteRunLine(next.data(), w, line.data(), work.data());
    line.resize(n);
    return line;
}

// The row a one-row file of previous, then a frame of the line, shows (a
// BYTE_RUN line: the row of a file of that line alone).
Bytes decodeLine(LineKind kind, const Bytes& previous, const Bytes& line, const std::string& path) {
    const uint16_t types[] = {DELTA_FLC, DELTA_FLI, BYTE_RUN};
    Bytes payload = kind == FLC_LINE ? Bytes{1, 0} : kind == FLI_LINE ? Bytes{0, 0, 1, 0} : Bytes();
    payload.insert(payload.end(), line.begin(), line.end());
    testsupport::FlicBuilder b;
    b.width = static_cast<uint16_t>(previous.size());
    b.height = 1;
    Bytes colors = testsupport::FlicBuilder::color256(ramp());
    Bytes lineChunk = testsupport::FlicBuilder::chunk(types[kind], payload);
    if (kind != IMAGE_LINE)
        b.frames.push_back(testsupport::FlicBuilder::frame({colors, testsupport::FlicBuilder::copyChunk(previous)}));
    b.frames.push_back(testsupport::FlicBuilder::frame(kind == IMAGE_LINE ? std::vector<Bytes>{colors, lineChunk}
                                                                          : std::vector<Bytes>{lineChunk}));
    testsupport::writeFile(path, b.build());
    std::vector<Page> pages = decodeAll(path, false);
    return pages.empty() ? Bytes() : pages.back().pixels;
}

uint32_t moduleByteRunBytes(const Bytes& row) {
    Bytes line(2 * row.size() + 8);
    uint32_t n = 0;
    encodeByteRunLine(row.data(), line.data(), static_cast<int32_t>(row.size()), &n);
    return n;
}

// The bytes of the line the module's ring-frame writer makes of the row:
// its last-pixel word, packet count and packets.
uint32_t moduleLineBytes(const Bytes& previous, const Bytes& next) {
    int32_t w = static_cast<int32_t>(next.size());
    Bytes marks = previous, packets(2 * next.size() + 8);
    uint32_t bytes = 0;
    uint16_t count = 0;
    int32_t lastPixel = (w & 1) && previous[w - 1] != next[w - 1];
    if (!encodeDeltaLine(marks.data(), next.data(), w, packets.data(), &bytes, &count) && !lastPixel) return 0;
    return 2u + bytes + (lastPixel ? 2u : 0u);
}

struct LineCase {
    const char* name;
    LineKind kind;
    Bytes previous, next, line;
};

const LineCase kLines[] = {
    {"a changed word", FLC_LINE, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 9, 9, 5, 6, 7, 8}, {1, 0, 2, 1, 9, 9}},
    {"a pair across words starts at an odd column", FLC_LINE, {1, 2, 3, 4, 5, 6}, {1, 9, 8, 4, 5, 6},
     {1, 0, 1, 1, 9, 8}},
    {"one literal over an unchanged pixel", FLC_LINE, {0, 0, 0, 0, 0, 0, 0, 0}, {5, 7, 0, 6, 0, 0, 0, 0},
     {1, 0, 0, 2, 5, 7, 0, 6}},
    {"a run of one word repeated", FLC_LINE, {0, 0, 0, 0, 0, 0, 0, 0}, {7, 8, 7, 8, 7, 8, 7, 8}, {1, 0, 0, 0xFC, 7, 8}},
    {"a run over unchanged pixels that match it", FLC_LINE, {0, 0, 5, 5, 5, 5, 0, 0}, {5, 5, 5, 5, 5, 5, 5, 5},
     {1, 0, 0, 0xFC, 5, 5}},
    {"the last pixel of an odd row alone: its word", FLC_LINE, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 9}, {9, 0x80, 0, 0}},
    {"the last pixel with the two before it: one literal", FLC_LINE, {1, 2, 3, 4, 5}, {1, 2, 9, 9, 9},
     {1, 0, 1, 2, 2, 9, 9, 9}},
    {"the last pixel of an even row: the pair before it", FLC_LINE, {1, 2, 3, 4}, {1, 2, 3, 9}, {1, 0, 2, 1, 3, 9}},
    {"an unchanged row", FLC_LINE, {1, 2, 3}, {1, 2, 3}, {}},
    {"one byte", FLI_LINE, {0, 0, 0, 0}, {0, 5, 0, 0}, {1, 1, 1, 5}},
    {"a gap of two stays in the literal", FLI_LINE, {0, 0, 0, 0, 0, 0}, {0, 5, 0, 0, 6, 0}, {1, 1, 4, 5, 0, 0, 6}},
    {"a gap of three starts a packet", FLI_LINE, {0, 0, 0, 0, 0, 0, 0}, {0, 5, 0, 0, 0, 6, 0},
     {2, 1, 1, 5, 3, 1, 6}},
    {"a run of four", FLI_LINE, {0, 0, 0, 0, 0}, {7, 7, 7, 7, 0}, {1, 0, 0xFC, 7}},
    {"a pair inside a literal stays in it", FLI_LINE, {0, 0, 0, 0, 0}, {1, 2, 2, 3, 0}, {1, 0, 4, 1, 2, 2, 3}},
    {"an unchanged row", FLI_LINE, {1, 2, 3}, {1, 2, 3}, {0}},
    {"a pair inside a literal stays in it", IMAGE_LINE, {0, 0, 0, 0, 0}, {1, 2, 2, 3, 4}, {1, 0xFB, 1, 2, 2, 3, 4}},
    {"a run of four between literals", IMAGE_LINE, {0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 7, 7, 7, 7, 3, 4},
     {3, 0xFE, 1, 2, 4, 7, 0xFE, 3, 4}},
    {"one value", IMAGE_LINE, {0, 0, 0, 0}, {5, 5, 5, 5}, {1, 4, 5}},
};

// A row changed the ways animations change: single pixels, stretches of
// one colour, of two alternating colours, of noise.
Bytes changedRow(const Bytes& row, std::mt19937& rng) {
    Bytes next = row;
    size_t w = row.size();
    int changes = 1 + static_cast<int>(rng() % 6);
    for (int c = 0; c < changes; ++c) {
        size_t at = rng() % w, len = 1 + rng() % (rng() % 4 == 0 ? w : 9);
        uint8_t a = static_cast<uint8_t>(rng() % 6), b = static_cast<uint8_t>(rng() % 6);
        int kind = static_cast<int>(rng() % 4);
        for (size_t x = at; x < at + len && x < w; ++x)
            next[x] = kind == 0 ? a : kind == 1 ? ((x - at) % 2 ? a : b) : kind == 2 ? static_cast<uint8_t>(rng()) : a;
    }
    return next;
}

}  // namespace

TEST(PackLines, EachChangeGetsItsCheapestPacketsAndDecodesBack) {
    testsupport::TempDir dir;
    for (const LineCase& c : kLines) {
        const char* kinds[] = {" (DELTA_FLC)", " (DELTA_FLI)", " (BYTE_RUN)"};
        SCOPED_TRACE(std::string(c.name) + kinds[c.kind]);
        Bytes line = encodeLine(c.kind, c.previous, c.next);
        EXPECT_EQ(line, c.line);
        if (!line.empty()) {
            EXPECT_EQ(decodeLine(c.kind, c.previous, line, dir.file("line.flc")), c.next);
        }
    }
}

// Wide rows pass 255 columns with packets of nothing; literals and runs of
// more than 127 units are split.
TEST(PackLines, RandomRowsDecodeBackAndAreNoLargerThanTheModulesLines) {
    std::mt19937 rng(11);
    testsupport::TempDir dir;
    for (size_t w : {1, 2, 3, 5, 8, 33, 255, 256, 301, 600, 641}) {
        for (int k = 0; k < 40; ++k) {
            Bytes previous(w);
            for (uint8_t& v : previous) v = static_cast<uint8_t>(rng() % (k % 2 ? 4 : 256));
            Bytes next = changedRow(previous, rng);
            if (k == 0) std::fill(next.begin() + static_cast<long>(w / 2), next.end(), 9);  // a long run
            SCOPED_TRACE(std::to_string(w) + " pixels, row " + std::to_string(k));
            Bytes flc = encodeLine(FLC_LINE, previous, next);
            if (next == previous) {
                EXPECT_TRUE(flc.empty());
            }
            if (!flc.empty()) {
                EXPECT_EQ(decodeLine(FLC_LINE, previous, flc, dir.file("flc.flc")), next);
                EXPECT_LE(flc.size(), moduleLineBytes(previous, next));
            }
            Bytes fli = encodeLine(FLI_LINE, previous, next);
            if (w <= FLI_MAX_WIDTH) {
                ASSERT_FALSE(fli.empty());
                EXPECT_EQ(decodeLine(FLI_LINE, previous, fli, dir.file("fli.flc")), next);
            }
            Bytes image = encodeLine(IMAGE_LINE, previous, next);
            EXPECT_EQ(decodeLine(IMAGE_LINE, next, image, dir.file("image.flc")), next);
            EXPECT_LE(image.size(), moduleByteRunBytes(next));
        }
    }
}
