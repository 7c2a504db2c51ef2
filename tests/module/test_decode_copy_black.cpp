// FLI_COPY and BLACK, the two plain whole-image decoders.
#include "test_decode_fixtures.h"

using namespace decodefix;

namespace {

// Adapts the width and height parameters to the header-based signature that the case runner calls.
int32_t callCopy(const FlicHeader* h, KrnBitmap* bm, int32_t file) {
    return decodeCopy(h->width, h->height, bm, file);
}

}  // namespace

TEST(DecodeCopy, HandMadePayloads) {
    // The trailing 99 proves that reading stops after 3 x 2 bytes. In the short case row 2 gets
    // only one of its two bytes, and the expected pixels keep the pattern there: a partial row is
    // not stored.
    std::vector<DecoderCase> cases = {
        {"rows in order", 3, 2, {1, 2, 3, 4, 5, 6, 99}, FLT_SUCCESS, {}, {1, 2, 3, 4, 5, 6}, 6},
        {"cut short in its third line: two lines kept", 2, 3, {1, 2, 3, 4, 5}, FLT_ERR_READ,
         {{0, 0, 1}, {1, 0, 2}, {0, 1, 3}, {1, 1, 4}}, {}, -1},
    };
    runDecoderCases(callCopy, cases);
}

TEST(DecodeCopy, HeightZeroReadsNothing) {
    Image image(2, 2);
    KernelFile file({1, 2, 3, 4});
    EXPECT_EQ(decodeCopy(2, 0, &image.bm, file.handle), FLT_SUCCESS);
    EXPECT_EQ(file.position(), 0);
    EXPECT_EQ(image.pixels(), image.original());
}

TEST(DecodeBlack, EveryPixelZeroAndNoByteRead) {
    // The 7s are bait: consumed is 0, so the position must not move.
    std::vector<DecoderCase> cases = {
        {"5 x 3 image", 5, 3, {7, 7, 7}, FLT_SUCCESS, {}, Bytes(15, 0), 0},
        {"one row", 4, 1, {}, FLT_SUCCESS, {}, Bytes(4, 0), 0},
    };
    runDecoderCases(decodeBlack, cases);
}
