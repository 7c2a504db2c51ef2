/* page_rows.h -- the rows of a page as the frame writers take them: a row
 * function with its context, the page's size and row order, and its
 * palette. A host's page (filter/ adapts its callbacks), a page held in a
 * bitmap and the images the module or the packer decode all reach the
 * writers this way. */
#ifndef PAGE_ROWS_H
#define PAGE_ROWS_H

#include <stdint.h>
#include "kernel/kernel.h"
#include "flic/flt_result.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Fills buffer with row index of the page: FLT_SUCCESS, or the source's
 * failure, which the writers pass on unchanged. */
typedef int32_t (*PageRowFunction)(void* context, uint8_t* buffer, int32_t index);

typedef struct PageRows {
    PageRowFunction row;
    void* context;
    int32_t width;
    int32_t height;
    int32_t rowOrder;        /* 2: stored bottom row first, so asked from height - 1 down */
    uint32_t rowBytes;       /* bytes of a row buffer, at least width */
    const uint8_t* palette;  /* 768 bytes: red, green, blue of each entry */
} PageRows;

/* What a save operation writes: the page, the source of its postage stamp
 * (null: none), the page number asked and the page's frame delay (ms). */
typedef struct PageSave {
    const PageRows* rows;
    KrnBitmap* stampSource;
    int32_t pageNumber;
    uint32_t frameDelay;
} PageSave;

/* Bytes of a row buffer for bitmap: bytesPerRow, at least width, at least 1. */
uint32_t pageRowBytes(const KrnBitmap* bitmap);
/* The row index of the k-th row the writers ask (rowOrder 2: bottom up). */
int32_t pageRowIndex(const PageRows* rows, int32_t k);
/* Row index of the page into buffer. */
int32_t fetchPageRow(const PageRows* rows, uint8_t* buffer, int32_t index);

/* The rows of image, open for access, in its own row order, with palette
 * (768 RGB bytes, or null where no colours are written from it). */
void initImageRows(PageRows* rows, KrnBitmap* image, const uint8_t* palette);

/* A page fetched whole into a bitmap before a save changes the file, so
 * that a row function that fails leaves the file as it was. rows serves
 * the image's rows at the source's indices, in the source's row order and
 * with its palette. */
typedef struct HeldPage {
    KrnBitmap image;
    PageRows rows;
} HeldPage;

/* Asks source for every row once, in the order the writers ask.
 * FLT_SUCCESS, FLT_ERR_NO_MEMORY, the kernel's failure or the source's;
 * after a failure nothing is held. */
int32_t holdPage(HeldPage* held, const PageRows* source);
/* Frees what holdPage made (nothing after a failure or before the call). */
void releaseHeldPage(HeldPage* held);

#ifdef __cplusplus
}
#endif

#endif /* PAGE_ROWS_H */
