// held_page.cpp -- the page fetched whole into a bitmap before a save
// writes anything, so a failing row source cannot leave a file half
// edited; the writers then take the rows from the bitmap.
#include "encode/page_rows.h"
#include "decode/pixel_rows.h"
#include "flic/flic_io.h"

#include <string.h>

// Each source row the writers ask for, once and in their order, stored at
// its own index.
static int32_t fetchSourceRows(const PageRows* source, KrnBitmap* image) {
    uint8_t* row = (uint8_t*)krnMemAlloc(source->rowBytes);
    if (!row) return FLT_ERR_NO_MEMORY;
    int32_t result = FLT_SUCCESS;
    for (int32_t k = 0; k < source->height && result == FLT_SUCCESS; ++k) {
        int32_t index = pageRowIndex(source, k);
        result = fetchPageRow(source, row, index);
        if (result == FLT_SUCCESS) result = putRow(image, row, index, image->width);
    }
    krnMemFree(row);
    return result;
}

int32_t holdPage(HeldPage* held, const PageRows* source) {
    memset(held, 0, sizeof *held);
    int32_t rc = openRecordBitmap(&held->image, source->width, source->height);
    if (rc != KRN_SUCCESS) return rc;
    rc = fetchSourceRows(source, &held->image);
    if (rc != FLT_SUCCESS) {
        closeRecordBitmap(&held->image);
        return rc;
    }
    initImageRows(&held->rows, &held->image, source->palette);
    held->rows.rowOrder = source->rowOrder;
    return FLT_SUCCESS;
}

void releaseHeldPage(HeldPage* held) {
    if (held->image.storage) closeRecordBitmap(&held->image);
}
