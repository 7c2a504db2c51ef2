// delta_fli.cpp -- DELTA_FLI: byte-oriented changes to consecutive lines.
#include "decode/decode.h"
#include "decode/pixel_rows.h"

// One line: its packet count, then packets of literal or repeated bytes.
static int32_t decodeDeltaFliLine(FlicFrameReader* in, uint8_t* row, uint32_t width) {
    uint8_t packets;
    if (frameReaderByte(in, &packets) != FLT_SUCCESS) return FLT_ERR_READ;
    uint32_t column = 0;
    for (uint32_t p = 0; p < packets; ++p)
        if (applyDeltaPacket(in, row, width, &column, 1) != FLT_SUCCESS) return FLT_ERR_READ;
    return FLT_SUCCESS;
}

int32_t decodeDeltaFliPayload(int32_t width, int32_t height, KrnBitmap* bitmap, FlicFrameReader* in) {
    uint8_t* row = allocRow(width);
    if (row == 0) return FLT_ERR_NO_MEMORY;
    uint16_t first, lines;
    int32_t result = frameReaderWord(in, &first);
    if (result == FLT_SUCCESS) result = frameReaderWord(in, &lines);
    uint16_t r = first;
    // Lines whose row lies at or past the last row are read and ignored,
    // so a chunk that overshoots the image still decodes what it can.
    if (result == FLT_SUCCESS && r < height) result = fetchRow(bitmap, row, r, width);
    for (uint32_t i = 0; result == FLT_SUCCESS && i < lines; ++i) {
        result = decodeDeltaFliLine(in, row, (uint32_t)width);
        if (result == FLT_SUCCESS && r < height) result = putRow(bitmap, row, r, width);
        ++r;
        if (result == FLT_SUCCESS && r < height) result = fetchRow(bitmap, row, r, width);
    }
    return releaseRow(row, result);
}

int32_t decodeDeltaFli(const FlicHeader* header, KrnBitmap* bitmap, int32_t file) {
    return decodeFromFile(header->width, header->height, bitmap, file, decodeDeltaFliPayload);
}
