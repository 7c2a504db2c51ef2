// bitmap_source.cpp -- the writers' row callback served from a kernel bitmap.
#include "encode/bitmap_source.h"
#include "decode/pixel_rows.h"

#include <string.h>

// Serves exactly one row per call whatever rowCount says, so rows must be asked for singly.
// Everything it needs comes from pageBitmap; the request's bitmap and the host parameters are
// ignored.
int32_t FLT_CALL copyBitmapRow(KrnBitmap* bitmap, KrnBitmap* pageBitmap, uint8_t* buffer, int32_t rowIndex,
                               int32_t rowCount, uint32_t flags, uintptr_t hostParam1, uintptr_t hostParam2,
                               FltPageInfo* pageInfo) {
    (void)bitmap;
    (void)rowCount;
    (void)flags;
    (void)hostParam1;
    (void)hostParam2;
    (void)pageInfo;
    return fetchRow(pageBitmap, buffer, rowIndex, pageBitmap->width);
}

void initBitmapSource(BitmapSource* source, KrnBitmap* image) {
    // Clears the colour table and colorCount too, and nothing below fills them: a caller that
    // needs a palette sets info itself.
    memset(source, 0, sizeof *source);
    source->request.bitmap = image;
    source->request.bitsPerPixel = 8;
    source->request.format = FLT_FORMAT_FLC;
    source->request.rowCallback = copyBitmapRow;
    source->info.width = image->width;
    source->info.height = image->height;
}
