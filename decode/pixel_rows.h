/* pixel_rows.h -- what the pixel decoders share: stores clipped to the row,
 * packets and lines taken from a frame reader, and the row buffer's fetch
 * and put. */
#ifndef PIXEL_ROWS_H
#define PIXEL_ROWS_H

#include <stdint.h>
#include "kernel/kernel.h"
#include "flic/flt_result.h"
#include "flic/frame_reader.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Length of a negative count byte: -1 .. -128 give 1 .. 128. */
uint32_t negativeLength(uint8_t count);

/* Stores into the row from column on; whatever falls at or past width is
 * dropped, so nothing is ever written outside the row buffer. */
void storeBytes(uint8_t* row, uint32_t width, uint32_t column, const uint8_t* bytes, uint32_t count);
void fillBytes(uint8_t* row, uint32_t width, uint32_t column, uint8_t value, uint32_t count);

/* One delta packet: skip byte, signed count, then count literal units or
 * one unit repeated; a unit is 1 byte (DELTA_FLI) or 2 (DELTA_FLC). The
 * column advances by the skip and the units' bytes; what falls past the
 * row end is read and dropped. */
int32_t applyDeltaPacket(FlicFrameReader* in, uint8_t* row, uint32_t width, uint32_t* column, uint32_t unit);

/* Decodes one line of a whole-image chunk into the row buffer. */
typedef int32_t (*LineDecoder)(FlicFrameReader* in, uint8_t* row, uint32_t width);
/* The whole-image chunks: each of rows 0 .. height - 1 decoded by line and
 * put, through one zero-filled row buffer. */
int32_t decodeLines(int32_t width, int32_t height, KrnBitmap* bitmap, FlicFrameReader* in, LineDecoder line);

/* A pixel decoder over a reader standing at its payload, for an image of
 * width x height. */
typedef int32_t (*PixelDecoder)(int32_t width, int32_t height, KrnBitmap* bitmap, FlicFrameReader* in);
/* Runs decode over a reader opened at the file's position, and leaves the
 * file right after the bytes the payload took. */
int32_t decodeFromFile(int32_t width, int32_t height, KrnBitmap* bitmap, int32_t file, PixelDecoder decode);

/* A row buffer of width bytes, zero-filled; null when there is no memory. */
uint8_t* allocRow(int32_t width);

/* Row copies between buffer and bitmap: FLT_SUCCESS for the whole row, the
 * kernel's code when negative, and FLT_ERR_FORMAT for any other count, which
 * must not pass for success (a count of 1). */
int32_t fetchRow(KrnBitmap* bitmap, uint8_t* row, int32_t index, int32_t width);
int32_t putRow(KrnBitmap* bitmap, const uint8_t* row, int32_t index, int32_t width);

/* Frees the row buffer and hands back result: every way out of a decoder. */
int32_t releaseRow(uint8_t* row, int32_t result);

#ifdef __cplusplus
}
#endif

#endif /* PIXEL_ROWS_H */
