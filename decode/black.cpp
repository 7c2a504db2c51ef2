// black.cpp -- BLACK: every pixel becomes index 0; the payload is empty.
#include "decode/decode.h"
#include "decode/pixel_rows.h"

#include <string.h>

// Nothing is read.
static int32_t blackLine(FlicFrameReader* in, uint8_t* row, uint32_t width) {
    (void)in;
    memset(row, 0, width);
    return FLT_SUCCESS;
}

int32_t decodeBlackPayload(int32_t width, int32_t height, KrnBitmap* bitmap, FlicFrameReader* in) {
    return decodeLines(width, height, bitmap, in, blackLine);
}

// No reader is needed: nothing of the file is read.
int32_t decodeBlack(const FlicHeader* header, KrnBitmap* bitmap, int32_t file) {
    (void)file;
    return decodeBlackPayload(header->width, header->height, bitmap, 0);
}
