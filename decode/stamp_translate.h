/* stamp_translate.h -- building an FPS_XLAT256 stamp from the file's first
 * BYTE_RUN image. */
#ifndef STAMP_TRANSLATE_H
#define STAMP_TRANSLATE_H

#include <stdint.h>
#include "flic/flic_format.h"
#include "flic/stamp_format.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Walks at most header->frames chunks from offset 128 (a prefix chunk there
 * not counted), forward only, to the first BYTE_RUN sub-chunk; *found tells whether the file is left at its
 * payload. FLT_ERR_READ for a short frame header, FLT_ERR_FORMAT for a short
 * sub-chunk header or a size that would not move forward. */
int32_t findFirstByteRun(const FlicHeader* header, int32_t file, int32_t* found);

/* Maps every pixel p of the width x height stamp to table[p], row by row,
 * through a buffer of the stamp's own width. */
int32_t translateStampRows(KrnBitmap* stamp, int32_t width, int32_t height, const uint8_t table[256]);

/* Replaces the stamp's storage by the first BYTE_RUN image shrunk to
 * width x height and translated through table; the file position is kept.
 * A file without a BYTE_RUN image gives FLT_ERR_FORMAT. After a failure the
 * stamp holds no storage. */
int32_t buildTranslatedStamp(const FlicHeader* header, int32_t file, const uint8_t table[256], KrnBitmap* stamp,
                             int32_t width, int32_t height);

#ifdef __cplusplus
}
#endif

#endif /* STAMP_TRANSLATE_H */
