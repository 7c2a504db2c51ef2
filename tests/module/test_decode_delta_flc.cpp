// DELTA_FLC: opcode words (line skip, last pixel, packet count, the invalid
// kind, the word 0), word packets, and changes that pass the image.
#include "test_decode_fixtures.h"

using namespace decodefix;

// Each case starts from the patterned image and lists only the pixels that may change, so a stray
// write fails as surely as a missing one. Where both the edits and the full image are empty,
// nothing may change, and this includes the two refused opcodes.
TEST(DecodeDeltaFlc, HandMadePayloads) {
    // Words are little-endian. In the first case 1, 0 is one line, 0xFFFE is -2 and skips two
    // rows, and 1, 0 announces one packet; that packet skips 4 columns and its count -2 repeats
    // the pair 9 8 twice, filling columns 4 to 7. A word such as 0x8005 puts 5 in the last column,
    // and the packet count still follows in a later word. The consumed totals matter when data
    // passes an edge: three literal words from column 6 store two bytes, yet all six are read so
    // that the next line starts in step.
    std::vector<DecoderCase> cases = {
        {"skip 2 rows, then skip 4 count -2 word 9 8: row 2 columns 4 to 7", 8, 6,
         {1, 0, 0xFE, 0xFF, 1, 0, 4, 0xFE, 9, 8}, FLT_SUCCESS, {{4, 2, 9}, {5, 2, 8}, {6, 2, 9}, {7, 2, 8}}, {}, 10},
        {"two skip words add up and do not count as lines", 8, 6, {1, 0, 0xFF, 0xFF, 0xFE, 0xFF, 1, 0, 0, 1, 3, 4},
         FLT_SUCCESS, {{0, 3, 3}, {1, 3, 4}}, {}, 12},
        {"skip word before a last-pixel word", 8, 6, {1, 0, 0xFF, 0xFF, 5, 0x80, 0, 0}, FLT_SUCCESS, {{7, 1, 5}},
         {}, 8},
        {"last pixel 5 with no packets, the next line on the next row", 8, 6,
         {2, 0, 5, 0x80, 0, 0, 1, 0, 0, 1, 6, 6}, FLT_SUCCESS, {{7, 0, 5}, {0, 1, 6}, {1, 1, 6}}, {}, 12},
        {"last pixel on an odd width", 7, 2, {1, 0, 3, 0x80, 0, 0}, FLT_SUCCESS, {{6, 0, 3}}, {}, 6},
        {"a packet reaching the last column overwrites the last pixel", 8, 2, {1, 0, 5, 0x80, 1, 0, 6, 1, 1, 2},
         FLT_SUCCESS, {{6, 0, 1}, {7, 0, 2}}, {}, 10},
        {"literal words, the column going on after each packet", 8, 1, {1, 0, 2, 0, 1, 1, 1, 2, 1, 1, 3, 4},
         FLT_SUCCESS, {{1, 0, 1}, {2, 0, 2}, {4, 0, 3}, {5, 0, 4}}, {}, 12},
        {"opcode 0x4000 is refused", 8, 2, {1, 0, 0x00, 0x40}, FLT_ERR_FORMAT, {}, {}, -1},
        {"opcode 0x7FFF is refused", 8, 2, {1, 0, 0xFF, 0x7F}, FLT_ERR_FORMAT, {}, {}, -1},
        {"line count 0 changes nothing", 8, 2, {0, 0, 1, 0, 0, 1, 9, 9}, FLT_SUCCESS, {}, {}, 2},
        {"word 0 is a line without packets and the row advances", 8, 3, {2, 0, 0, 0, 1, 0, 0, 1, 7, 7},
         FLT_SUCCESS, {{0, 1, 7}, {1, 1, 7}}, {}, 10},
        {"literal words past the row end: read and dropped", 8, 2, {2, 0, 1, 0, 6, 3, 1, 2, 3, 4, 5, 6, 1, 0, 0, 1, 8, 8},
         FLT_SUCCESS, {{6, 0, 1}, {7, 0, 2}, {0, 1, 8}, {1, 1, 8}}, {}, 18},
        {"repeated word past the row end: surplus dropped", 8, 1, {1, 0, 1, 0, 5, 0xFD, 9, 8}, FLT_SUCCESS,
         {{5, 0, 9}, {6, 0, 8}, {7, 0, 9}}, {}, 8},
        {"lines skipped past the last row are read and ignored", 4, 3,
         {2, 0, 0xF6, 0xFF, 1, 0, 0, 1, 5, 5, 1, 0, 0, 0x81, 6, 6}, FLT_SUCCESS, {}, {}, 16},
        {"a last-pixel word past the last row stores nothing", 4, 2, {1, 0, 0xFE, 0xFF, 9, 0x80, 0, 0}, FLT_SUCCESS,
         {}, {}, 8},
        {"cut short in its third line: two lines kept", 4, 4,
         {3, 0, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1, 2, 2, 1, 0, 0, 1}, FLT_ERR_READ,
         {{0, 0, 1}, {1, 0, 1}, {0, 1, 2}, {1, 1, 2}}, {}, -1},
    };
    // This decoder already has the runner's signature, so it needs no wrapper.
    runDecoderCases(decodeDeltaFlc, cases);
}
