// DELTA_FLI: the line range, skips, repeated and literal bytes, and lines or
// packets that pass the image.
#include "test_decode_fixtures.h"

using namespace decodefix;

// Sizes have the opposite sign sense to BYTE_RUN: positive copies literals, negative repeats one
// byte.
TEST(DecodeDeltaFli, HandMadePayloads) {
    // The payload opens with two little-endian words, first line and line count; each line then
    // has a one-byte packet count. Skips are relative to the column after the previous packet: in
    // the third case 9 lands in column 1, the next skip of 2 starts from column 2, and 4 lands in
    // column 4. Packets wholly past the row end are still read, as the repeated 9 shows, or the
    // next line would be misread.
    std::vector<DecoderCase> cases = {
        {"first line 10, two lines: rows 10 and 11 only; packet count 0 keeps the row", 8, 14,
         {10, 0, 2, 0, 1, 0, 2, 5, 6, 0}, FLT_SUCCESS, {{0, 10, 5}, {1, 10, 6}}, {}, 10},
        {"skip 3, size -4, byte 7: columns 3 to 6", 8, 2, {0, 0, 1, 0, 1, 3, 0xFC, 7}, FLT_SUCCESS,
         {{3, 0, 7}, {4, 0, 7}, {5, 0, 7}, {6, 0, 7}}, {}, 8},
        {"packets go on from the last stored byte", 8, 1, {0, 0, 1, 0, 2, 1, 1, 9, 2, 0xFF, 4}, FLT_SUCCESS,
         {{1, 0, 9}, {4, 0, 4}}, {}, 11},
        {"line count 0 changes nothing", 4, 2, {0, 0, 0, 0, 1, 0, 1, 9}, FLT_SUCCESS, {}, {}, 4},
        {"literal past the row end: surplus read and dropped, next line in step", 8, 2,
         {0, 0, 2, 0, 2, 6, 4, 1, 2, 3, 4, 0, 0xFD, 9, 1, 1, 1, 8}, FLT_SUCCESS, {{6, 0, 1}, {7, 0, 2}, {1, 1, 8}},
         {}, 18},
        {"skip beyond the row stores nothing", 4, 1, {0, 0, 1, 0, 1, 255, 2, 1, 2}, FLT_SUCCESS, {}, {}, 9},
        {"lines past the last row are read and ignored", 4, 14, {13, 0, 3, 0, 1, 0, 1, 5, 1, 0, 1, 6, 1, 0, 1, 7},
         FLT_SUCCESS, {{0, 13, 5}}, {}, 16},
        {"first line past the image changes nothing", 4, 3, {20, 0, 1, 0, 1, 0, 1, 5}, FLT_SUCCESS, {}, {}, 8},
        {"cut short in its third line: two lines kept", 4, 4, {0, 0, 3, 0, 1, 0, 1, 5, 1, 0, 1, 6, 1, 0},
         FLT_ERR_READ, {{0, 0, 5}, {0, 1, 6}}, {}, -1},
        {"cut short in the line range", 4, 4, {0, 0, 3}, FLT_ERR_READ, {}, {}, -1},
    };
    runDecoderCases(decodeDeltaFli, cases);
}
