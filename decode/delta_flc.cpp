// delta_flc.cpp -- DELTA_FLC: word-oriented changes, lines in any order
// down the image, with line-skip and last-pixel opcode words.
#include "decode/decode.h"
#include "decode/pixel_rows.h"

enum { OPCODE_MASK = 0xC000, OPCODE_SKIP = 0xC000, OPCODE_LAST_PIXEL = 0x8000, OPCODE_INVALID = 0x4000 };

// The image the chunk changes, in place.
typedef struct FlcLines {
    PixelRows rows;
    int32_t width, height;
} FlcLines;

// The row that a line at r changes and its width: none (width 0) for a row
// at or past the last row, whose line is read and ignored.
static int32_t lineRow(const FlcLines* image, uint16_t r, uint8_t** row, uint32_t* width) {
    *row = 0;
    *width = 0;
    if (r >= image->height) return FLT_SUCCESS;
    *row = pixelRow(&image->rows, r);
    if (*row == 0) return KRN_ERR_ROW;
    *width = (uint32_t)image->width;
    return FLT_SUCCESS;
}

// The packets of one line: skip, then literal words or one repeated word.
static int32_t applyFlcPackets(FlicFrameReader* in, uint8_t* row, uint32_t width, uint32_t packets) {
    uint32_t column = 0;
    for (uint32_t p = 0; p < packets; ++p)
        if (applyDeltaPacket(in, row, width, &column, 2) != FLT_SUCCESS) return FLT_ERR_READ;
    return FLT_SUCCESS;
}

// One opcode word and what belongs to it; lines and row advance as it says.
static int32_t applyOpcode(FlicFrameReader* in, const FlcLines* image, uint16_t word, uint16_t* r, uint32_t* lines) {
    uint32_t kind = word & OPCODE_MASK;
    if (kind == OPCODE_SKIP) {
        *r = (uint16_t)(*r + (uint16_t)(0x10000u - word));
        return FLT_SUCCESS;
    }
    if (kind == OPCODE_INVALID) return FLT_ERR_FORMAT;
    ++*lines;
    uint8_t* row;
    uint32_t width;
    int32_t result = lineRow(image, *r, &row, &width);
    if (result != FLT_SUCCESS) return result;
    if (kind == OPCODE_LAST_PIXEL) {
        uint8_t last = (uint8_t)word;
        storeBytes(row, width, width - 1u, &last, 1);
        if (frameReaderWord(in, &word) != FLT_SUCCESS) return FLT_ERR_READ;
    } else if (word == 0) {
        // A line without packets: nothing is stored, and the row advances
        // to the next one as the published format reads it.
        ++*r;
        return FLT_SUCCESS;
    }
    result = applyFlcPackets(in, row, width, word);
    ++*r;
    return result;
}

int32_t decodeDeltaFlcPayload(int32_t width, int32_t height, KrnBitmap* bitmap, FlicFrameReader* in) {
    FlcLines image;
    image.width = width;
    image.height = height;
    uint16_t r = 0, lineCount = 0;
    uint32_t lines = 0;
    int32_t result = openPixelRows(bitmap, width, in, &image.rows);
    if (result == FLT_SUCCESS) result = frameReaderWord(in, &lineCount);
    while (result == FLT_SUCCESS && lines < lineCount) {
        uint16_t word;
        result = frameReaderWord(in, &word);
        if (result == FLT_SUCCESS) result = applyOpcode(in, &image, word, &r, &lines);
    }
    return result;
}

int32_t decodeDeltaFlc(const FlicHeader* header, KrnBitmap* bitmap, int32_t file) {
    return decodeFromFile(header->width, header->height, bitmap, file, decodeDeltaFlcPayload);
}
