// The line encoders: BYTE_RUN lines and DELTA_FLC packets byte by byte for
// the boundary cases, long column skips, and round trips through the
// module's own decoders on random rows of widths 1 to 700.
#include <random>

#include "encode/encode.h"
#include "test_decode_fixtures.h"

using namespace decodefix;

namespace {

Bytes rep(size_t n, uint8_t v) { return Bytes(n, v); }
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
// Neighbouring bytes always differ, even where the values wrap past 255, so a ramp holds no pair
// that could start a run.
Bytes ramp(size_t n, uint8_t from) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(from + i);
    return b;
}

// Encodes one row into a buffer larger than the bound checked below, then cuts it to the size the
// encoder reports, so comparing the result checks the size as well as the bytes. The 0xEE fill
// shows up if the encoder counts bytes it never wrote.
Bytes byteRunLine(const Bytes& row) {
    Bytes line(row.size() * 2 + 8, 0xEE);
    uint32_t size = 0;
    EXPECT_EQ(encodeByteRunLine(row.data(), line.data(), static_cast<int32_t>(row.size()), &size), FLT_SUCCESS);
    // At worst three pixels such as 1, 2, 2 cost four bytes, a literal of one and a run of two, on
    // top of the packet count byte. The division covers the rounding.
    EXPECT_LE(size, (4 * row.size() + 6) / 3 + (row.empty() ? 1 : 0));
    line.resize(size);
    return line;
}

// Rows given as 16-bit words, pixel 2k in the low byte.
Bytes wordsRow(std::initializer_list<uint16_t> words) {
    Bytes b;
    for (uint16_t w : words) testsupport::putU16(b, w);
    return b;
}

struct DeltaOut {
    int32_t result;
    uint16_t count;
    Bytes packets;
};

// The previous row is taken by value because the encoder gets a writable pointer to it, while the
// round trip still needs the caller's row afterwards to fill the decoder's image.
DeltaOut deltaLine(Bytes previous, const Bytes& next) {
    Bytes packets(next.size() * 2 + 8, 0xEE);
    // Neither start value is an expected result, so a count the encoder forgets to store cannot
    // pass for the 0 of an unchanged row.
    uint32_t size = 0xDEAD;
    uint16_t count = 0xBEEF;
    int32_t r = encodeDeltaLine(previous.data(), next.data(), static_cast<int32_t>(next.size()), packets.data(),
                                &size, &count);
    // With a result of 0 the size is not looked at and the packets count as empty.
    packets.resize(r ? size : 0);
    return {r, count, packets};
}

}  // namespace

TEST(EncodeByteRun, BoundaryLines) {
    struct Case {
        const char* name;
        Bytes row, line;
    };
    Bytes lit127 = ramp(127, 1), lit128 = ramp(128, 1);
    // A line is its packet count, then packets of a signed count and data: a positive count
    // repeats one byte, a negative one copies that many bytes (0xFE is -2, 0x81 is -127). Both
    // kinds stop at 127, so 255 equal bytes become 127, 127 and 1. That leftover stays a run of
    // one, while a different byte after a run becomes a literal of one (0xFF).
    std::vector<Case> cases = {
        {"two different bytes: one literal", {0x41, 0x42}, {1, 0xFE, 0x41, 0x42}},
        {"a pair after a single", {0x41, 0x42, 0x42}, {2, 0xFF, 0x41, 2, 0x42}},
        {"one pixel: a run of one", {0x41}, {1, 1, 0x41}},
        {"four equal", {0x41, 0x41, 0x41, 0x41}, {1, 4, 0x41}},
        {"a pair closes the literal", {0x41, 0x42, 0x43, 0x43, 0x44, 0x45},
         {3, 0xFE, 0x41, 0x42, 2, 0x43, 0xFE, 0x44, 0x45}},
        {"130 equal then one", cat({rep(130, 1), {0x42}}), {3, 0x7F, 1, 3, 1, 0xFF, 0x42}},
        {"255 equal", rep(255, 7), {3, 0x7F, 7, 0x7F, 7, 1, 7}},
        {"127 different: one literal", lit127, cat({{1, 0x81}, lit127})},
        {"128 different: literals of 127 and 1", lit128, cat({{2, 0x81}, ramp(127, 1), {0xFF, 128}})},
        {"a literal closed at 127 then its last byte again: a new run",
         cat({lit127, {127, 127}}), cat({{2, 0x81}, lit127, {2, 127}})},
        {"no pixels", {}, {0}},
    };
    for (const Case& c : cases) EXPECT_EQ(byteRunLine(c.row), c.line) << c.name;
}

TEST(EncodeByteRun, PacketCountWraps) {
    Bytes row;
    // Each triple gives a run of two and a literal of one, so 100 triples make 200 packets, which
    // still fit the count byte.
    for (int i = 0; i < 100; ++i) row.insert(row.end(), {0x41, 0x41, 0x42});
    Bytes line = byteRunLine(row);
    EXPECT_EQ(line[0], 200);
    // A literal of one between pairs, 400 packets: 200 pairs and 200 singles.
    Bytes many;
    // The single byte goes no higher than 199, below 0xF0, so it never joins the pairs beside it.
    // The 400 packets leave 400 - 256 = 144 in the count byte.
    for (int i = 0; i < 200; ++i) many.insert(many.end(), {static_cast<uint8_t>(i), 0xF0, 0xF0});
    EXPECT_EQ(byteRunLine(many)[0], 144);
    // The worst case is the stated bound exactly.
    Bytes worst;
    // Cut to 640 bytes, the row holds 213 whole triples and one single: 213 * 4 + 2 + 1 for the
    // count byte = 855, which is also (4 * 640 + 6) / 3.
    for (int i = 0; i < 640 / 3 + 1; ++i) worst.insert(worst.end(), {1, 2, 2});
    worst.resize(640);
    EXPECT_EQ(byteRunLine(worst).size(), 855u);
}

TEST(EncodeDelta, PacketTable) {
    struct Case {
        const char* name;
        Bytes previous, next;
        int32_t result;
        uint16_t count;
        Bytes packets;
    };
    Bytes prev = wordsRow({1, 2, 3, 4});
    Bytes runOf128;
    for (int i = 0; i < 128; ++i) testsupport::putU16(runOf128, 0x0907);
    // A packet is a skip in bytes, a signed count and 16-bit words. The sign works the other way
    // round from BYTE_RUN: a positive count copies words, a negative one repeats a single word. So
    // {2, 0xFF, 9, 0} skips one word and writes 9 once, and 0xFD writes a word three times. The
    // odd last pixel belongs to no word, so a change there alone gives result 0 and no packets.
    std::vector<Case> cases = {
        {"one changed word", prev, wordsRow({1, 9, 3, 4}), 1, 1, {2, 0xFF, 9, 0}},
        {"a run of three", prev, wordsRow({9, 9, 9, 4}), 1, 1, {0, 0xFD, 9, 0}},
        {"a word changed to 0, the next unchanged not taken", prev, wordsRow({1, 0, 3, 4}), 1, 1, {2, 1, 0, 0}},
        {"unchanged zero words are written", wordsRow({0, 0, 0, 0}), wordsRow({0, 0, 0, 5}), 1, 2,
         {0, 0xFD, 0, 0, 0, 0xFF, 5, 0}},
        {"128 equal words: a run of 127 and a single", Bytes(256, 0), runOf128, 1, 2,
         {0, 0x81, 7, 9, 0, 0xFF, 7, 9}},
        {"the last word never starts a run", wordsRow({1, 2}), wordsRow({1, 5}), 1, 1, {2, 0xFF, 5, 0}},
        {"equal rows", prev, prev, 0, 0, {}},
        {"odd width, only the last pixel differs", {1, 2, 3}, {1, 2, 9}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        DeltaOut out = deltaLine(c.previous, c.next);
        EXPECT_EQ(out.result, c.result) << c.name;
        EXPECT_EQ(out.count, c.count) << c.name;
        EXPECT_EQ(out.packets, c.packets) << c.name;
    }
}

// The previous row is overwritten with marks: 0 for an unchanged word, the new value for a changed
// one. A word changed to 0 is therefore marked like an unchanged one, and only the new row beside
// it tells them apart, unless that word is 0 in both.
TEST(EncodeDelta, MarksReplacePreviousWords) {
    uint16_t previous[4] = {1, 2, 3, 4};
    const uint16_t next[4] = {1, 0, 7, 4};
    // The result is a flag, not a tally: two words differ here.
    EXPECT_EQ(markChangedWords(previous, next, 4), 1);
    EXPECT_EQ(previous[0], 0);
    EXPECT_EQ(previous[1], 0);
    EXPECT_EQ(previous[2], 7);
    EXPECT_EQ(previous[3], 0);
    uint16_t same[2] = {5, 6};
    const uint16_t same2[2] = {5, 6};
    EXPECT_EQ(markChangedWords(same, same2, 2), 0);
    // The call before has left marks in the first row, so comparing even one word would now find a
    // difference.
    EXPECT_EQ(markChangedWords(same, same2, 0), 0);
}

// Skips of more than 127 words never wrap the skip byte: they go first as
// packets of skip 254 and count 0, counted in the packet count.
TEST(EncodeDelta, LongSkipsSplitWithoutWrapping) {
    struct Case {
        int skipWords;
        Bytes expected;  // the packets before the final one
    };
    std::vector<Case> cases = {
        {127, {}},
        {128, {254, 0}},
        {254, {254, 0}},
        {255, {254, 0, 254, 0}},
        {300, {254, 0, 254, 0}},
    };
    for (const Case& c : cases) {
        int width = 2 * (c.skipWords + 1);
        // The fill must not be zero, because unchanged zero words may be written instead of
        // skipped.
        Bytes previous(static_cast<size_t>(width), 3), next = previous;
        next[static_cast<size_t>(width - 2)] = 8;
        DeltaOut out = deltaLine(previous, next);
        // Each split packet covers 127 words. For 300 words two of them leave 46, so the final
        // skip byte is 92 and the packet count is 3.
        int rest = c.skipWords - 127 * static_cast<int>(c.expected.size() / 2);
        Bytes expected = cat({c.expected, {static_cast<uint8_t>(2 * rest), 0xFF, 8, 3}});
        EXPECT_EQ(out.packets, expected) << c.skipWords;
        EXPECT_EQ(out.count, static_cast<uint16_t>(1 + c.expected.size() / 2)) << c.skipWords;
    }
}

namespace {

// Random rows with runs, zero words and repeats, so every packet kind shows.
Bytes randomRow(std::mt19937& rng, int width) {
    Bytes row(static_cast<size_t>(width));
    // Lengths up to 200 pass the limit of 127, so long runs and literals have to split.
    std::uniform_int_distribution<int> kind(0, 3), value(0, 255), len(1, 200);
    for (int x = 0; x < width;) {
        int n = std::min(len(rng), width - x);
        int k = kind(rng);
        uint8_t v = static_cast<uint8_t>(k == 0 ? 0 : value(rng));
        for (int i = 0; i < n; ++i, ++x) row[static_cast<size_t>(x)] = k == 3 ? static_cast<uint8_t>(value(rng)) : v;
    }
    return row;
}

// Changes a random part of a row, keeping the rest.
Bytes mutate(std::mt19937& rng, Bytes row) {
    // The row must not be empty, or the upper limit would wrap around.
    std::uniform_int_distribution<size_t> at(0, row.size() - 1);
    // Zero edits are possible, which also covers rows that are equal.
    std::uniform_int_distribution<int> value(0, 255), edits(0, 6);
    int n = edits(rng);
    for (int i = 0; i < n; ++i) {
        size_t a = at(rng), b = std::min(row.size(), a + 1 + at(rng) % 300);
        uint8_t v = static_cast<uint8_t>(value(rng) < 64 ? 0 : value(rng));
        for (size_t x = a; x < b; ++x) row[x] = i % 2 ? v : static_cast<uint8_t>(value(rng));
    }
    return row;
}

Bytes bitmapRow(Image& image, int y) {
    Bytes row(static_cast<size_t>(image.width));
    EXPECT_EQ(krnBitmapGetRow(&image.bm, row.data(), y, image.width), image.width);
    return row;
}

}  // namespace

TEST(EncodeRoundTrip, ByteRunLinesDecodeToTheRow) {
    std::mt19937 rng(20240501);
    for (int width = 1; width <= 700; ++width) {
        // Two lines show that the decoder starts the second exactly where the first ends.
        const int height = 2;
        Bytes payload, pixels;
        for (int y = 0; y < height; ++y) {
            Bytes row = randomRow(rng, width);
            pixels.insert(pixels.end(), row.begin(), row.end());
            Bytes line = byteRunLine(row);
            payload.insert(payload.end(), line.begin(), line.end());
        }
        Image image(width, height);
        KernelFile file(payload);
        ASSERT_EQ(decodeByteRun(width, height, &image.bm, file.handle), FLT_SUCCESS) << width;
        EXPECT_EQ(image.pixels(), pixels) << width;
        EXPECT_EQ(file.position(), static_cast<int32_t>(payload.size())) << width;
    }
}

// One DELTA_FLC line (with the last-pixel word for odd widths) applied by
// the decoder to the previous row gives the new row.
TEST(EncodeRoundTrip, DeltaLinesDecodeToTheRow) {
    std::mt19937 rng(77);
    for (int width = 1; width <= 700; ++width) {
        Bytes previous = randomRow(rng, width), next = mutate(rng, previous);
        DeltaOut out = deltaLine(previous, next);
        bool lastDiffers = (width & 1) && previous.back() != next.back();
        Bytes payload;
        // A changed last pixel needs a line of its own even without packets: {1, 2, 3} to {1, 2,
        // 9} gives the words 1, 0x8009 and 0. An unchanged row is just a line count of 0.
        testsupport::putU16(payload, out.result || lastDiffers ? 1 : 0);
        if (lastDiffers) testsupport::putU16(payload, static_cast<uint16_t>(0x8000 + next.back()));
        if (out.result || lastDiffers) testsupport::putU16(payload, out.count);
        payload.insert(payload.end(), out.packets.begin(), out.packets.end());
        Image image(width, 1);
        // The decoder writes only what changed, so the image must hold the previous row first.
        krnBitmapPutRow(&image.bm, previous.data(), 0, width);
        KernelFile file(payload);
        FlicHeader header = headerOf(width, 1);
        ASSERT_EQ(decodeDeltaFlc(&header, &image.bm, file.handle), FLT_SUCCESS) << width;
        EXPECT_EQ(bitmapRow(image, 0), next) << width;
        EXPECT_EQ(file.position(), static_cast<int32_t>(payload.size())) << width;
        EXPECT_EQ(out.packets.size() % 2, 0u);
    }
}
