/* pixel_rows.h -- what the pixel decoders share: the image's rows in place,
 * stores clipped to a row, packets and lines taken from a frame reader, and
 * the row copies between a buffer and a bitmap. */
#ifndef PIXEL_ROWS_H
#define PIXEL_ROWS_H

#include <stddef.h>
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
 * dropped, so nothing is ever written outside the row (a width of 0 stores
 * nothing, and the row may then be null). */
void storeBytes(uint8_t* row, uint32_t width, uint32_t column, const uint8_t* bytes, uint32_t count);
void fillBytes(uint8_t* row, uint32_t width, uint32_t column, uint8_t value, uint32_t count);

/* One delta packet: skip byte, signed count, then count literal units or
 * one unit repeated; a unit is 1 byte (DELTA_FLI) or 2 (DELTA_FLC). The
 * column advances by the skip and the units' bytes; what falls past the
 * row end is read and dropped. */
int32_t applyDeltaPacket(FlicFrameReader* in, uint8_t* row, uint32_t width, uint32_t* column, uint32_t unit);

/* The rows of a bitmap, changed in place. */
typedef struct PixelRows {
    uint8_t* pixels;  /* row 0 */
    size_t stride;    /* bytes from one row to the next */
    uint32_t rows;    /* the bitmap's rows */
    uint8_t* touched; /* the reader's touchedRows */
} PixelRows;
/* The rows of a bitmap whose first width bytes a decoder reading from in
 * (or from nothing: null) changes: FLT_SUCCESS or the kernel's failure. */
int32_t openPixelRows(KrnBitmap* bitmap, int32_t width, const FlicFrameReader* in, PixelRows* rows);
/* Row r, to be changed, or null for a row the bitmap does not have; a
 * decoder reports that as KRN_ERR_ROW, as the kernel refuses a row copy
 * outside the bitmap. */
static inline uint8_t* pixelRow(const PixelRows* rows, uint32_t r) {
    if (r >= rows->rows) return 0;
    if (rows->touched) rows->touched[r] = 1;
    return rows->pixels + r * rows->stride;
}

/* Decodes one line of a whole-image chunk into the row, every one of its
 * width pixels. */
typedef int32_t (*LineDecoder)(FlicFrameReader* in, uint8_t* row, uint32_t width);
/* The whole-image chunks: each of rows 0 .. height - 1 decoded by line. */
int32_t decodeLines(int32_t width, int32_t height, KrnBitmap* bitmap, FlicFrameReader* in, LineDecoder line);

/* A pixel decoder over a reader standing at its payload, for an image of
 * width x height. */
typedef int32_t (*PixelDecoder)(int32_t width, int32_t height, KrnBitmap* bitmap, FlicFrameReader* in);
/* Runs decode over a reader opened at the file's position, and leaves the
 * file right after the bytes the payload took. */
int32_t decodeFromFile(int32_t width, int32_t height, KrnBitmap* bitmap, int32_t file, PixelDecoder decode);

/* Row copies between buffer and bitmap: FLT_SUCCESS for the whole row, the
 * kernel's code when negative, and FLT_ERR_FORMAT for any other count, which
 * must not pass for success (a count of 1). */
int32_t fetchRow(KrnBitmap* bitmap, uint8_t* row, int32_t index, int32_t width);
int32_t putRow(KrnBitmap* bitmap, const uint8_t* row, int32_t index, int32_t width);

#ifdef __cplusplus
}
#endif

#endif /* PIXEL_ROWS_H */
