/* writer_support.h -- pieces the frame writers share: small field writes,
 * the whole-palette colour chunk and the ring frame's body. */
#ifndef WRITER_SUPPORT_H
#define WRITER_SUPPORT_H

#include <stdint.h>
#include "encode/page_rows.h"
#include "flic/flic_format.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One little-endian 16-bit value at the current position (FLT_ERR_WRITE). */
int32_t writeWord(int32_t file, uint16_t value);
/* The COLOR_256 sub-chunk of one whole-palette packet: header (COLOR_CHUNK_SIZE, 4),
 * packet count 1, skip 0, count 0 and the 768 RGB bytes. */
int32_t writeColorChunk(const uint8_t* palette, int32_t file);
/* The current position, or a negative value when the kernel fails. */
int32_t filePosition(int32_t file);

/* The ring frame at offset ring whose rows turn the page (the last image,
 * with its palette) into first's image: first's whole palette as one
 * COLOR_256 chunk when the two palettes differ, then the DELTA_FLC chunk,
 * then the final frame header. *size gets the frame's bytes. */
int32_t writeRingBody(const PageRows* page, FlicDecodeRecord* first, uint32_t ring, uint32_t* size, int32_t file);

#ifdef __cplusplus
}
#endif

#endif /* WRITER_SUPPORT_H */
