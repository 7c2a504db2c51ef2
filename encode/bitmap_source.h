/* bitmap_source.h -- a kernel bitmap as the row source of the frame writers,
 * for frames written from images the module holds itself (a rebuilt ring
 * frame, a packed file) rather than from a host's page. */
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

#ifdef __cplusplus
}
#endif

#endif /* BITMAP_SOURCE_H */
