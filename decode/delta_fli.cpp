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
    PixelRows rows;
    int32_t result = openPixelRows(bitmap, width, in, &rows);
    uint16_t first = 0, lines = 0;
    if (result == FLT_SUCCESS) result = frameReaderWord(in, &first);
    if (result == FLT_SUCCESS) result = frameReaderWord(in, &lines);
    uint16_t r = first;
    for (uint32_t i = 0; result == FLT_SUCCESS && i < lines; ++i, ++r) {
        // Lines whose row lies at or past the last row are read and
        // ignored, so a chunk that overshoots the image still decodes what
        // it can.
        uint8_t* row = r < height ? pixelRow(&rows, r) : 0;
        if (r < height && row == 0) return KRN_ERR_ROW;
        result = decodeDeltaFliLine(in, row, row != 0 ? (uint32_t)width : 0);
    }
    return result;
}

int32_t decodeDeltaFli(const FlicHeader* header, KrnBitmap* bitmap, int32_t file) {
    return decodeFromFile(header->width, header->height, bitmap, file, decodeDeltaFliPayload);
}
