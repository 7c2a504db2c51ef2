// delta_flc.cpp -- DELTA_FLC: word-oriented changes, lines in any order
// down the image, with line-skip and last-pixel opcode words.
#include "decode/decode.h"
#include "decode/pixel_rows.h"

enum { OPCODE_MASK = 0xC000, OPCODE_SKIP = 0xC000, OPCODE_LAST_PIXEL = 0x8000, OPCODE_INVALID = 0x4000 };

// The packets of one line: skip, then literal words or one repeated word.
static int32_t applyFlcPackets(int32_t file, uint8_t* row, uint32_t width, uint32_t packets) {
    uint32_t column = 0;
    for (uint32_t p = 0; p < packets; ++p)
        if (applyDeltaPacket(file, row, width, &column, 2) != FLT_SUCCESS) return FLT_ERR_READ;
    return FLT_SUCCESS;
}

// Applies one line's packets to the buffer and puts it, unless the row lies
// at or past the last row: such a line is read and ignored.
static int32_t finishLine(int32_t file, KrnBitmap* bitmap, uint8_t* row, uint16_t r, uint32_t packets,
                          const FlicHeader* header) {
    int32_t result = applyFlcPackets(file, row, header->width, packets);
    if (result != FLT_SUCCESS || r >= header->height) return result;
    return putRow(bitmap, row, r, header->width);
}

// One opcode word and what belongs to it; lines and row advance as it says.
static int32_t applyOpcode(int32_t file, KrnBitmap* bitmap, uint8_t* row, uint16_t word, uint16_t* r,
                           uint32_t* lines, const FlicHeader* header) {
    uint32_t kind = word & OPCODE_MASK;
    if (kind == OPCODE_SKIP) {
        *r = (uint16_t)(*r + (uint16_t)(0x10000u - word));
        return FLT_SUCCESS;
    }
    if (kind == OPCODE_INVALID) return FLT_ERR_FORMAT;
    ++*lines;
    if (kind == OPCODE_LAST_PIXEL) {
        uint8_t last = (uint8_t)word;
        storeBytes(row, header->width, header->width - 1u, &last, 1);
        if (readWord(file, &word) != FLT_SUCCESS) return FLT_ERR_READ;
    } else if (word == 0) {
        // A line without packets: nothing is stored, and the row advances
        // to the next one as the published format reads it.
        ++*r;
        return FLT_SUCCESS;
    }
    int32_t result = finishLine(file, bitmap, row, *r, word, header);
    ++*r;
    return result;
}

int32_t decodeDeltaFlc(const FlicHeader* header, KrnBitmap* bitmap, int32_t file) {
    int32_t width = header->width, height = header->height;
    uint8_t* row = allocRow(width);
    if (row == 0) return FLT_ERR_NO_MEMORY;
    uint16_t r = 0, lineCount = 0;
    uint32_t lines = 0;
    int32_t result = height > 0 ? fetchRow(bitmap, row, 0, width) : FLT_SUCCESS;
    if (result == FLT_SUCCESS) result = readWord(file, &lineCount);
    while (result == FLT_SUCCESS && lines < lineCount) {
        uint16_t word;
        result = readWord(file, &word);
        if (result == FLT_SUCCESS) result = applyOpcode(file, bitmap, row, word, &r, &lines, header);
        if (result == FLT_SUCCESS && r < height) result = fetchRow(bitmap, row, r, width);
    }
    return releaseRow(row, result);
}
