// stamp_format.cpp -- the stamp head as a packed little-endian byte image,
// and the six-cube palette of postage stamps.
#include "flic/stamp_format.h"

#include <string.h>

// Bytes 6 to 11 are already the image sub-chunk's header, so its pixels or table start right after
// these 12 bytes.
void flicStampHeadUnpack(const uint8_t b[STAMP_HEAD_SIZE], FlicStampHead* h) {
    h->height = flicGetU16(b + 0);
    h->width = flicGetU16(b + 2);
    h->xlate = flicGetU16(b + 4);
    h->imageSize = flicGetU32(b + 6);
    h->imageType = flicGetU16(b + 10);
}

void flicStampHeadPack(const FlicStampHead* h, uint8_t b[STAMP_HEAD_SIZE]) {
    flicPutU16(b + 0, h->height);
    flicPutU16(b + 2, h->width);
    flicPutU16(b + 4, h->xlate);
    flicPutU32(b + 6, h->imageSize);
    flicPutU16(b + 10, h->imageType);
}

void fillSixCubeTable(KrnRgbQuad table[256]) {
    memset(table, 0, 256 * sizeof(KrnRgbQuad));
    for (int r = 0; r < SIX_CUBE_LEVELS; ++r)
        for (int g = 0; g < SIX_CUBE_LEVELS; ++g)
            for (int b = 0; b < SIX_CUBE_LEVELS; ++b) {
                // The index is a base-6 number: r = 2, g = 3, b = 4 gives (2 * 6 + 3) * 6 + 4 =
                // 94, and 5, 5, 5 gives 215, the last colour.
                KrnRgbQuad* e = &table[(r * SIX_CUBE_LEVELS + g) * SIX_CUBE_LEVELS + b];
                // Multiplying before dividing keeps the precision: the levels are 0, 42, 85, 128,
                // 170 and 213, so the brightest is not 255.
                e->blue = (uint8_t)(256 * b / SIX_CUBE_LEVELS);
                e->green = (uint8_t)(256 * g / SIX_CUBE_LEVELS);
                e->red = (uint8_t)(256 * r / SIX_CUBE_LEVELS);
                e->reserved = 0;
            }
}

int32_t makeSixCubePalette(KrnPalette** handle) {
    KrnRgbQuad entries[256];
    fillSixCubeTable(entries);
    *handle = krnPaletteCreate(entries, SIX_CUBE_COLORS);
    // On failure *handle has been set to null, whatever it held before.
    return *handle != 0 ? FLT_SUCCESS : FLT_ERR_FORMAT;
}
