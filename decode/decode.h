/* decode.h -- the frame decoder loop, colour readers and pixel decoders. */
#ifndef DECODE_H
#define DECODE_H

#include <stdint.h>
#include "flic/flic_format.h"
#include "flic/frame_reader.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Applies frames start .. start + count - 1 to the record, and notes in its
 * resume place where the frame after them starts. */
int32_t decodeFrames(const FlicHeader* header, int32_t file, FlicDecodeRecord* record, uint16_t count,
                     int32_t start);
/* The same, frame start known to begin at offset: no walk to find it. */
int32_t decodeFramesFrom(const FlicHeader* header, int32_t file, FlicDecodeRecord* record, uint16_t count,
                         int32_t start, uint32_t offset);
/* The same, setting touchedRows[r] to 1 (one byte a row of the image) for
 * each row r the frames change. */
int32_t decodeFramesMarking(const FlicHeader* header, int32_t file, FlicDecodeRecord* record, uint16_t count,
                            int32_t start, uint32_t offset, uint8_t* touchedRows);
/* Reads `packets` colour packets into palette (256 RGB triplets). scale is
 * 1 for COLOR_256 and 4 for COLOR_64 (components kept to 8 bits). */
int32_t readColorPackets(FlicFrameReader* in, uint8_t palette[FLIC_PALETTE_SIZE], uint16_t packets, uint32_t scale);
int32_t makePaletteHandle(const uint8_t* colors, KrnPalette** handle, int32_t count);

int32_t decodeByteRun(int32_t width, int32_t height, KrnBitmap* bitmap, int32_t file);
int32_t decodeCopy(int32_t width, int32_t height, KrnBitmap* bitmap, int32_t file);
int32_t decodeBlack(const FlicHeader* header, KrnBitmap* bitmap, int32_t file);
int32_t decodeDeltaFli(const FlicHeader* header, KrnBitmap* bitmap, int32_t file);
int32_t decodeDeltaFlc(const FlicHeader* header, KrnBitmap* bitmap, int32_t file);

/* The same five over a reader standing at the payload, for an image of
 * width x height; the forms above open one at the file's position and
 * leave the file right after the bytes that the payload took. */
int32_t decodeByteRunPayload(int32_t width, int32_t height, KrnBitmap* bitmap, FlicFrameReader* in);
int32_t decodeCopyPayload(int32_t width, int32_t height, KrnBitmap* bitmap, FlicFrameReader* in);
int32_t decodeBlackPayload(int32_t width, int32_t height, KrnBitmap* bitmap, FlicFrameReader* in);
int32_t decodeDeltaFliPayload(int32_t width, int32_t height, KrnBitmap* bitmap, FlicFrameReader* in);
int32_t decodeDeltaFlcPayload(int32_t width, int32_t height, KrnBitmap* bitmap, FlicFrameReader* in);

#ifdef __cplusplus
}
#endif

#endif /* DECODE_H */
