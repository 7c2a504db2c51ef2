// copy.cpp -- FLI_COPY: the whole image, uncompressed, each row put
// straight from the reader's window.
#include "decode/decode.h"
#include "decode/pixel_rows.h"

int32_t decodeCopyPayload(int32_t width, int32_t height, KrnBitmap* bitmap, FlicFrameReader* in) {
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* row = frameReaderTake(in, (uint32_t)width);
        if (row == 0) return FLT_ERR_READ;
        int32_t result = putRow(bitmap, row, r, width);
        if (result != FLT_SUCCESS) return result;
    }
    return FLT_SUCCESS;
}

int32_t decodeCopy(int32_t width, int32_t height, KrnBitmap* bitmap, int32_t file) {
    return decodeFromFile(width, height, bitmap, file, decodeCopyPayload);
}
