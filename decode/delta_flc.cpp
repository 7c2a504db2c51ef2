// delta_flc.cpp -- DELTA_FLC: word-oriented changes, lines in any order
// down the image, with line-skip and last-pixel opcode words.
#include "decode/decode.h"
#include "decode/pixel_rows.h"

enum { OPCODE_MASK = 0xC000, OPCODE_SKIP = 0xC000, OPCODE_LAST_PIXEL = 0x8000, OPCODE_INVALID = 0x4000 };

// The image the chunk changes, and the row buffer it changes it through.
typedef struct FlcLines {
    KrnBitmap* bitmap;
    uint8_t* row;
    int32_t width, height;
} FlcLines;

// The packets of one line: skip, then literal words or one repeated word.
static int32_t applyFlcPackets(FlicFrameReader* in, uint8_t* row, uint32_t width, uint32_t packets) {
    uint32_t column = 0;
    for (uint32_t p = 0; p < packets; ++p)
        if (applyDeltaPacket(in, row, width, &column, 2) != FLT_SUCCESS) return FLT_ERR_READ;
    return FLT_SUCCESS;
}

// Applies one line's packets to the buffer and puts it, unless the row lies
// at or past the last row: such a line is read and ignored.
static int32_t finishLine(FlicFrameReader* in, const FlcLines* image, uint16_t r, uint32_t packets) {
    int32_t result = applyFlcPackets(in, image->row, (uint32_t)image->width, packets);
    if (result != FLT_SUCCESS || r >= image->height) return result;
    return putRow(image->bitmap, image->row, r, image->width);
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
    if (kind == OPCODE_LAST_PIXEL) {
        uint8_t last = (uint8_t)word;
        storeBytes(image->row, (uint32_t)image->width, (uint32_t)image->width - 1u, &last, 1);
        if (frameReaderWord(in, &word) != FLT_SUCCESS) return FLT_ERR_READ;
    } else if (word == 0) {
        // A line without packets: nothing is stored, and the row advances
        // to the next one as the published format reads it.
        ++*r;
        return FLT_SUCCESS;
    }
    int32_t result = finishLine(in, image, *r, word);
    ++*r;
    return result;
}

int32_t decodeDeltaFlcPayload(int32_t width, int32_t height, KrnBitmap* bitmap, FlicFrameReader* in) {
    FlcLines image = {bitmap, allocRow(width), width, height};
    if (image.row == 0) return FLT_ERR_NO_MEMORY;
    uint16_t r = 0, lineCount = 0;
    uint32_t lines = 0;
    int32_t result = height > 0 ? fetchRow(bitmap, image.row, 0, width) : FLT_SUCCESS;
    if (result == FLT_SUCCESS) result = frameReaderWord(in, &lineCount);
    while (result == FLT_SUCCESS && lines < lineCount) {
        uint16_t word;
        result = frameReaderWord(in, &word);
        if (result == FLT_SUCCESS) result = applyOpcode(in, &image, word, &r, &lines);
        if (result == FLT_SUCCESS && r < height) result = fetchRow(bitmap, image.row, r, width);
    }
    return releaseRow(image.row, result);
}

int32_t decodeDeltaFlc(const FlicHeader* header, KrnBitmap* bitmap, int32_t file) {
    return decodeFromFile(header->width, header->height, bitmap, file, decodeDeltaFlcPayload);
}
