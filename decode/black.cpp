// black.cpp -- BLACK: every pixel becomes index 0; the payload is empty.
#include "decode/decode.h"
#include "decode/pixel_rows.h"

// Leaves the zero-filled row as it is; nothing is read.
static int32_t keepBlackLine(int32_t file, uint8_t* row, uint32_t width) {
    (void)file;
    (void)row;
    (void)width;
    return FLT_SUCCESS;
}

int32_t decodeBlack(const FlicHeader* header, KrnBitmap* bitmap, int32_t file) {
    return decodeLines(header->width, header->height, bitmap, file, keepBlackLine);
}
