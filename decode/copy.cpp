// copy.cpp -- FLI_COPY: the whole image, uncompressed, row after row.
#include "decode/decode.h"
#include "decode/pixel_rows.h"

#include <string.h>

// Copies uncompressed pixels from the frame reader to the bitmap, width bytes a row, with copyLine
// handed to decodeLines as the line decoder. When the reader cannot supply a whole row,
// FLT_ERR_READ is returned before that row is written.
static int32_t copyLine(FlicFrameReader* in, uint8_t* row, uint32_t width) {
    const uint8_t* bytes = frameReaderTake(in, width);
    if (bytes == 0) return FLT_ERR_READ;
    memcpy(row, bytes, width);
    return FLT_SUCCESS;
}

int32_t decodeCopyPayload(int32_t width, int32_t height, KrnBitmap* bitmap, FlicFrameReader* in) {
    return decodeLines(width, height, bitmap, in, copyLine);
}

int32_t decodeCopy(int32_t width, int32_t height, KrnBitmap* bitmap, int32_t file) {
    return decodeFromFile(width, height, bitmap, file, decodeCopyPayload);
}
