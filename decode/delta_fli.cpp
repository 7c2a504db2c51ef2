// delta_fli.cpp -- DELTA_FLI: byte-oriented changes to consecutive lines.
#include "decode/decode.h"
#include "decode/pixel_rows.h"

// One line: its packet count, then packets of literal or repeated bytes.
static int32_t decodeDeltaFliLine(int32_t file, uint8_t* row, uint32_t width) {
    uint8_t packets;
    if (readByte(file, &packets) != FLT_SUCCESS) return FLT_ERR_READ;
    uint32_t column = 0;
    for (uint32_t p = 0; p < packets; ++p)
        if (applyDeltaPacket(file, row, width, &column, 1) != FLT_SUCCESS) return FLT_ERR_READ;
    return FLT_SUCCESS;
}

int32_t decodeDeltaFli(const FlicHeader* header, KrnBitmap* bitmap, int32_t file) {
    int32_t width = header->width, height = header->height;
    uint8_t* row = allocRow(width);
    if (row == 0) return FLT_ERR_NO_MEMORY;
    uint16_t first, lines;
    int32_t result = readWord(file, &first);
    if (result == FLT_SUCCESS) result = readWord(file, &lines);
    uint16_t r = first;
    // Lines whose row lies at or past the last row are read and ignored,
    // so a chunk that overshoots the image still decodes what it can.
    if (result == FLT_SUCCESS && r < height) result = fetchRow(bitmap, row, r, width);
    for (uint32_t i = 0; result == FLT_SUCCESS && i < lines; ++i) {
        result = decodeDeltaFliLine(file, row, (uint32_t)width);
        if (result == FLT_SUCCESS && r < height) result = putRow(bitmap, row, r, width);
        ++r;
        if (result == FLT_SUCCESS && r < height) result = fetchRow(bitmap, row, r, width);
    }
    return releaseRow(row, result);
}
