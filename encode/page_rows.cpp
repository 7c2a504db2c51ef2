// page_rows.cpp -- the writers' row source: row order, row buffers and
// the rows of a kernel bitmap.
#include "encode/page_rows.h"
#include "decode/pixel_rows.h"

// Serves page rows through a function and its context, so writers need not know where pixels live.
// A row buffer takes the larger of stride and width, or 1 byte.
uint32_t pageRowBytes(const KrnBitmap* bitmap) {
    int32_t bytes = bitmap->bytesPerRow > bitmap->width ? bitmap->bytesPerRow : bitmap->width;
    return bytes > 0 ? (uint32_t)bytes : 1u;
}

// With height 200 and rowOrder 2, k = 0 gives row 199.
int32_t pageRowIndex(const PageRows* rows, int32_t k) { return rows->rowOrder == 2 ? rows->height - 1 - k : k; }

int32_t fetchPageRow(const PageRows* rows, uint8_t* buffer, int32_t index) {
    return rows->row(rows->context, buffer, index);
}

static int32_t imageRow(void* context, uint8_t* buffer, int32_t index) {
    KrnBitmap* image = (KrnBitmap*)context;
    return fetchRow(image, buffer, index, image->width);
}

// Image and palette are kept by pointer and must outlive rows.
void initImageRows(PageRows* rows, KrnBitmap* image, const uint8_t* palette) {
    rows->row = imageRow;
    rows->context = image;
    rows->width = image->width;
    rows->height = image->height;
    rows->rowOrder = image->rowOrder;
    rows->rowBytes = pageRowBytes(image);
    rows->palette = palette;
}
