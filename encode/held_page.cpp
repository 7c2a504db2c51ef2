// held_page.cpp -- the host's page fetched whole into a bitmap before a save
// writes anything, so a failing row callback cannot leave a file half
// edited; the writers then take the rows from the bitmap.
#include "encode/bitmap_source.h"
#include "encode/writer_support.h"
#include "decode/pixel_rows.h"

#include <string.h>

// Each host row the writers ask for, once and in their order, stored at
// its own index.
static int32_t fetchHostRows(FltSaveArgs* request, FltPageInfo* pageInfo, KrnBitmap* pageBitmap, KrnBitmap* image) {
    uint8_t* row = (uint8_t*)krnMemAlloc(pageRowBytes(pageBitmap));
    if (!row) return FLT_ERR_NO_MEMORY;
    int32_t result = FLT_SUCCESS;
    for (int32_t k = 0; k < request->bitmap->height && result == FLT_SUCCESS; ++k) {
        int32_t index = hostRowIndex(request->bitmap, k);
        result = fetchPageRow(request, pageInfo, pageBitmap, row, index);
        if (result == 1) result = putRow(image, row, index, image->width);
    }
    krnMemFree(row);
    return result;
}

int32_t holdPage(HeldPage* held, FltSaveArgs* hostRequest, FltPageInfo* pageInfo, KrnBitmap* pageBitmap) {
    memset(held, 0, sizeof *held);
    int32_t rc = openRecordBitmap(&held->image, pageBitmap->width, pageBitmap->height);
    if (rc != KRN_SUCCESS) return rc;
    held->image.frameDelay = pageBitmap->frameDelay;
    hostRequest->flags |= FLT_SAVE_ROWS_FETCHED;
    rc = fetchHostRows(hostRequest, pageInfo, pageBitmap, &held->image);
    if (rc != FLT_SUCCESS) {
        closeRecordBitmap(&held->image);
        return rc;
    }
    held->request = *hostRequest;
    held->request.rowCallback = copyBitmapRow;
    return FLT_SUCCESS;
}

void releaseHeldPage(HeldPage* held) {
    if (held->image.storage) closeRecordBitmap(&held->image);
}
