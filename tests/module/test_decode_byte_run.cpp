// BYTE_RUN: runs, literals, the count of 0, and runs or literals that pass
// the row end.
#include "test_decode_fixtures.h"

using namespace decodefix;

namespace {

// The case runner passes a whole header, but this decoder takes width and height separately, so
// the wrapper unpacks them.
int32_t callByteRun(const FlicHeader* h, KrnBitmap* bm, int32_t file) {
    return decodeByteRun(h->width, h->height, bm, file);
}

Bytes repeated(size_t n, uint8_t v) { return Bytes(n, v); }

// Distinct values up to 256 bytes make a shifted or repeated literal visible, which a constant
// fill would hide.
Bytes counting(size_t n) {
    Bytes b;
    for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(i));
    return b;
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(DecodeByteRun, HandMadePayloads) {
    // A positive size repeats one byte and a negative one copies literals. With width 3, {1, 5, 4,
    // 1, 3, 6} keeps three of the five 4s, then takes the next 1 as row 1's packet count. In the
    // first case the line ends when its 4 pixels are filled, whatever the count byte says.
    std::vector<DecoderCase> cases = {
        {"packet count 0 yet packets fill the line", 4, 1, {0, 2, 7, 0xFE, 1, 2}, FLT_SUCCESS, {}, {7, 7, 1, 2}, 6},
        {"count 0 consumes its value byte, stores nothing", 3, 1, {1, 0, 9, 3, 5}, FLT_SUCCESS, {}, {5, 5, 5}, 5},
        {"run of 127", 127, 1, {1, 127, 4}, FLT_SUCCESS, {}, repeated(127, 4), 3},
        {"literal of -128 copies 128 bytes", 128, 1, concat({1, 0x80}, counting(128)), FLT_SUCCESS, {},
         counting(128), 130},
        {"run past the row end: surplus dropped, next line at its count byte", 3, 2, {1, 5, 4, 1, 3, 6},
         FLT_SUCCESS, {}, {4, 4, 4, 6, 6, 6}, 6},
        {"literal past the row end: bytes consumed, surplus dropped", 3, 2, {1, 0xFB, 1, 2, 3, 4, 5, 1, 3, 6},
         FLT_SUCCESS, {}, {1, 2, 3, 6, 6, 6}, 10},
        {"cut short in its third line: two lines kept", 2, 4, {1, 2, 1, 1, 2, 2, 1, 2}, FLT_ERR_READ,
         {{0, 0, 1}, {1, 0, 1}, {0, 1, 2}, {1, 1, 2}}, {}, -1},
        {"cut short inside a literal", 4, 1, {1, 0xFC, 1, 2}, FLT_ERR_READ, {}, {}, -1},
    };
    runDecoderCases(callByteRun, cases);
}

TEST(DecodeByteRun, HeightZeroOrBelowReadsNothing) {
    // The payload would fill one row with 9, so a decoder that ran even one line would move the
    // file position and change pixels.
    for (int32_t height : {0, -3}) {
        Image image(3, 2);
        KernelFile file({1, 3, 9});
        EXPECT_EQ(decodeByteRun(3, height, &image.bm, file.handle), FLT_SUCCESS);
        EXPECT_EQ(file.position(), 0);
        EXPECT_EQ(image.pixels(), image.original());
    }
}
