/* stamp_format.h -- the postage stamp: the PSTAMP sub-chunk's layout, the
 * stamp's size limits and the six-cube palette every stamp is expressed in.
 *
 * A PSTAMP sub-chunk holds, after its chunk header, the stamp's height,
 * width and xlate (16 bits each), then one image sub-chunk: FPS_BRUN or
 * FPS_COPY pixels at the stamp's size, or FPS_XLAT256, a 256-byte table
 * through which the file's first BYTE_RUN image, shrunk, becomes the stamp.
 */
#ifndef STAMP_FORMAT_H
#define STAMP_FORMAT_H

#include <stdint.h>
#include "flic/flic_format.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Image sub-chunk types inside a PSTAMP. */
enum { FPS_BRUN = 15, FPS_COPY = 16, FPS_XLAT256 = 18 };

/* The largest postage stamp the writers make, and the size any reader
 * accepts whatever the file's image. */
enum { FLIC_STAMP_MAX_WIDTH = 100, FLIC_STAMP_MAX_HEIGHT = 63 };

/* The stamp head after the PSTAMP chunk header, and the chunk's bytes
 * besides its pixels. */
enum {
    STAMP_HEAD_SIZE = 6 + FLIC_CHUNK_HEADER_SIZE,
    STAMP_CHUNK_OVERHEAD = FLIC_CHUNK_HEADER_SIZE + STAMP_HEAD_SIZE
};

/* The six-cube palette: SIX_CUBE_LEVELS levels of each component, entry
 * 36r + 6g + b holding the levels 256k / 6, SIX_CUBE_COLORS entries in all;
 * an FPS_XLAT256 table has STAMP_XLAT_ENTRIES. */
enum { SIX_CUBE_LEVELS = 6, SIX_CUBE_COLORS = 216, STAMP_XLAT_ENTRIES = 256 };

typedef struct FlicStampHead {
    uint16_t height;
    uint16_t width;
    uint16_t xlate;
    uint32_t imageSize;   /* the image sub-chunk's size field */
    uint16_t imageType;   /* FPS_BRUN, FPS_COPY or FPS_XLAT256 */
} FlicStampHead;

void flicStampHeadUnpack(const uint8_t bytes[STAMP_HEAD_SIZE], FlicStampHead* head);
void flicStampHeadPack(const FlicStampHead* head, uint8_t bytes[STAMP_HEAD_SIZE]);

/* The six-cube table: 256 entries, zero-filled beyond SIX_CUBE_COLORS. */
void fillSixCubeTable(KrnRgbQuad table[256]);
/* A palette object of the SIX_CUBE_COLORS colours: FLT_SUCCESS, or
 * FLT_ERR_FORMAT when the kernel makes none. */
int32_t makeSixCubePalette(KrnPalette** handle);

#ifdef __cplusplus
}
#endif

#endif /* STAMP_FORMAT_H */
