/* writer_support.h -- pieces the frame writers share: small field writes,
 * the whole-palette colour chunk, row order and the host's row fetch. */
#ifndef WRITER_SUPPORT_H
#define WRITER_SUPPORT_H

#include <stdint.h>
#include "filter/filter_api.h"
#include "flic/flic_format.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One little-endian 16-bit value at the current position (FLT_ERR_WRITE). */
int32_t writeWord(int32_t file, uint16_t value);
/* The COLOR_256 sub-chunk of one whole-palette packet: header (COLOR_CHUNK_SIZE, 4),
 * packet count 1, skip 0, count 0 and the 768 RGB bytes. */
int32_t writeColorChunk(const uint8_t* palette, int32_t file);
/* The page's colour table (RGBQUAD entries) as 768 bytes red, green, blue. */
void pagePaletteRgb(const FltPageInfo* pageInfo, uint8_t rgb[FLIC_PALETTE_BYTES]);
/* The same chunk for a page being saved, from its colour table. */
int32_t writePageColorChunk(const FltPageInfo* pageInfo, int32_t file);
/* The current position, or a negative value when the kernel fails. */
int32_t filePosition(int32_t file);

/* The host's row index of the k-th row asked (rowOrder 2: bottom up). */
int32_t hostRowIndex(const KrnBitmap* requestBitmap, int32_t k);
/* Bytes of a row buffer for the page: bytesPerRow, at least width. */
uint32_t pageRowBytes(const KrnBitmap* pageBitmap);
/* Asks the host for row index into buffer; 1 on success, else its result. */
int32_t fetchPageRow(FltSaveArgs* request, FltPageInfo* pageInfo, KrnBitmap* pageBitmap, uint8_t* buffer,
                     int32_t index);

/* The ring frame at offset ring whose rows turn the page (the last image,
 * of palette lastPalette) into first's image: first's whole palette as one
 * COLOR_256 chunk when the two palettes differ, then the DELTA_FLC chunk,
 * then the final frame header. *size gets the frame's bytes. */
int32_t writeRingBody(FltSaveArgs* request, FltPageInfo* pageInfo, KrnBitmap* pageBitmap,
                      const uint8_t* lastPalette, FlicDecodeRecord* first, uint32_t ring, uint32_t* size,
                      int32_t file);

#ifdef __cplusplus
}
#endif

#endif /* WRITER_SUPPORT_H */
