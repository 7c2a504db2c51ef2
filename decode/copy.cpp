// copy.cpp -- FLI_COPY: the whole image, uncompressed, one row per read.
#include "decode/decode.h"
#include "decode/pixel_rows.h"

static int32_t readCopyLine(int32_t file, uint8_t* row, uint32_t width) { return readField(file, row, width); }

int32_t decodeCopy(int32_t width, int32_t height, KrnBitmap* bitmap, int32_t file) {
    return decodeLines(width, height, bitmap, file, readCopyLine);
}
