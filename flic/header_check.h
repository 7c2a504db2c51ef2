/* header_check.h -- whether a header describes an animation the readers
 * can hold, and the bytes of its image. */
#ifndef HEADER_CHECK_H
#define HEADER_CHECK_H

#include <stdint.h>
#include "flic/flic_format.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of the decoded image as a host is told them: rows padded to 32
 * bits at the header's depth. */
uint64_t flicImageBytes(const FlicHeader* header);

/* FLT_SUCCESS for an FLC (8 bits deep) or FLI (up to 320 x 200) of at
 * most FLIC_MAX_FRAMES frames whose image is neither empty nor more than
 * 2^31 - 1 bytes; else FLT_ERR_FORMAT. */
int32_t flicCheckHeader(const FlicHeader* header);

#ifdef __cplusplus
}
#endif

#endif /* HEADER_CHECK_H */
