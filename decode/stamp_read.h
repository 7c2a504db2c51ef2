/* stamp_read.h -- reading the postage stamp of a file's first frame. */
#ifndef STAMP_READ_H
#define STAMP_READ_H

#include <stdint.h>
#include "flic/flic_format.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Looks through frame 0's sub-chunks for the first PSTAMP: *found tells
 * whether the file is left at its payload. */
int32_t findFirstStamp(const FlicHeader* header, int32_t file, int32_t* found);

/* Reads the PSTAMP payload at the file position into stamp, an 8-bit
 * bitmap in the six-cube palette (table receives an FPS_XLAT256 stamp's
 * table). After a failure the stamp holds no storage. */
int32_t readPostageStamp(const FlicHeader* header, int32_t file, uint8_t table[256], KrnBitmap* stamp);

#ifdef __cplusplus
}
#endif

#endif /* STAMP_READ_H */
