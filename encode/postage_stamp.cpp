// postage_stamp.cpp -- making a stamp from the page being saved and writing
// it as a PSTAMP sub-chunk in the FPS_COPY form.
#include "decode/pixel_rows.h"
#include "encode/encode.h"
#include "flic/flic_io.h"

#include <string.h>

// The size that fits w x h into 100 x 63 keeping its shape; a size that
// fits already is kept. A page far longer one way than the other (1000 x 5)
// would round its short side down to 0: it keeps 1 pixel.
static void fitStampSize(int64_t w, int64_t h, int32_t* width, int32_t* height) {
    *width = (int32_t)w;
    *height = (int32_t)h;
    if (w <= FLIC_STAMP_MAX_WIDTH && h <= FLIC_STAMP_MAX_HEIGHT) return;
    if (FLIC_STAMP_MAX_HEIGHT * w > FLIC_STAMP_MAX_WIDTH * h) {
        *width = FLIC_STAMP_MAX_WIDTH;
        *height = (int32_t)(h * FLIC_STAMP_MAX_WIDTH / w);
    } else {
        *width = (int32_t)(w * FLIC_STAMP_MAX_HEIGHT / h);
        *height = FLIC_STAMP_MAX_HEIGHT;
    }
    if (*width < 1) *width = 1;
    if (*height < 1) *height = 1;
}

int32_t makePostageStamp(KrnBitmap* stampSource, KrnBitmap* stamp) {
    // A failed copy or colour reduction would leave a stamp that is not in
    // the six-cube palette (a 24-bit source not reduced at all): refused.
    int32_t rc = krnBitmapCopy(stamp, stampSource);
    int32_t width = 0, height = 0;
    fitStampSize(stamp->width, stamp->height, &width, &height);
    if (rc >= 0 && (width != stamp->width || height != stamp->height)) {
        rc = krnBitmapResize(stamp, width, height, KRN_RESIZE_RESAMPLE);
        if (rc != KRN_SUCCESS) {
            krnBitmapFree(stamp);
            return rc;
        }
    }
    KrnRgbQuad table[256];
    fillSixCubeTable(table);
    if (rc >= 0) rc = krnBitmapColorReduce(stamp, stamp, 8, KRN_REDUCE_TO_TABLE, table, 0, SIX_CUBE_COLORS, 0, 0);
    if (rc < 0) {
        krnBitmapFree(stamp);
        return rc;
    }
    return FLT_SUCCESS;
}

// The chunk header and the stamp head of an FPS_COPY stamp.
static int32_t writeStampHead(int32_t file, uint16_t sw, uint16_t sh) {
    uint32_t pixels = (uint32_t)sw * sh;
    FlicStampHead stored = {sh, sw, 1, pixels + FLIC_CHUNK_HEADER_SIZE, FPS_COPY};
    uint8_t head[STAMP_HEAD_SIZE];
    flicStampHeadPack(&stored, head);
    if (flicWriteChunkHeader(file, pixels + STAMP_CHUNK_OVERHEAD, PSTAMP) != FLT_SUCCESS) return FLT_ERR_WRITE;
    if (krnFileWrite(file, head, sizeof head) != (int32_t)sizeof head) return FLT_ERR_WRITE;
    return FLT_SUCCESS;
}

uint32_t stampChunkSize(const KrnBitmap* stamp) {
    return stamp ? (uint32_t)stamp->width * (uint32_t)stamp->height + STAMP_CHUNK_OVERHEAD : 0;
}

int32_t writeStampChunk(KrnBitmap* stamp, int32_t file) {
    int32_t sw = stamp->width, sh = stamp->height;
    // The rows pass through a buffer of 100 bytes; a stamp that is empty or
    // does not fit 100 x 63 is not one makePostageStamp makes.
    if (sw < 1 || sw > FLIC_STAMP_MAX_WIDTH || sh < 1 || sh > FLIC_STAMP_MAX_HEIGHT) return FLT_ERR_SIZE;
    int32_t rc = writeStampHead(file, (uint16_t)sw, (uint16_t)sh);
    uint8_t row[FLIC_STAMP_MAX_WIDTH];
    for (int32_t r = 0; r < sh && rc == FLT_SUCCESS; ++r) {
        // Bottom-first storage keeps the file's top-row-first order.
        int32_t stored = stamp->rowOrder == 2 ? sh - 1 - r : r;
        memset(row, 0, sizeof row);
        rc = fetchRow(stamp, row, stored, sw);
        if (rc != FLT_SUCCESS) return rc;
        if (krnFileWrite(file, row, (uint32_t)sw) != sw) rc = FLT_ERR_WRITE;
    }
    return rc;
}
