/* bitmap_source.h -- a kernel bitmap as the row source of the frame writers,
 * for frames written from images the module holds itself (a rebuilt ring
 * frame, a packed file, a host's page fetched before the file changes). */
#ifndef BITMAP_SOURCE_H
#define BITMAP_SOURCE_H

#include <stdint.h>
#include "filter/filter_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A save request and page information whose rows come from image: pass
 * request, info and image as the writers' request, page information and
 * page bitmap. image must be open for access. */
typedef struct BitmapSource {
    FltSaveArgs request;
    FltPageInfo info;
} BitmapSource;

void initBitmapSource(BitmapSource* source, KrnBitmap* image);

/* The writers' row callback of a bitmap source: row rowIndex of pageBitmap. */
int32_t FLT_CALL copyBitmapRow(KrnBitmap* bitmap, KrnBitmap* pageBitmap, uint8_t* buffer, int32_t rowIndex,
                               int32_t rowCount, uint32_t flags, uintptr_t hostParam1, uintptr_t hostParam2,
                               FltPageInfo* pageInfo);

/* The host's page, fetched whole before a save changes the file, so that a
 * row callback that fails leaves the file as it was. request is the host's
 * request with its rows served from image (host row i is image row i, and
 * image keeps the page's frame delay): pass request, the host's page
 * information and image as the writers' request, page information and page
 * bitmap. */
typedef struct HeldPage {
    FltSaveArgs request;
    KrnBitmap image;
} HeldPage;

/* Asks the host for every row once, in the order the writers ask, and sets
 * the rows-fetched flag of hostRequest. FLT_SUCCESS, FLT_ERR_NO_MEMORY, the
 * kernel's failure or the callback's result; after a failure nothing is
 * held. */
int32_t holdPage(HeldPage* held, FltSaveArgs* hostRequest, FltPageInfo* pageInfo, KrnBitmap* pageBitmap);
/* Frees what holdPage made (nothing after a failure or before the call). */
void releaseHeldPage(HeldPage* held);

#ifdef __cplusplus
}
#endif

#endif /* BITMAP_SOURCE_H */
