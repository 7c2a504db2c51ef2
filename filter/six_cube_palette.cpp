// six_cube_palette.cpp -- the fixed 216-colour palette of postage stamps.
#include "filter/filter_internal.h"

int32_t makeSixCubePalette(KrnPalette** handle) {
    KrnRgbQuad entries[256];
    fillSixCubeTable(entries);
    *handle = krnPaletteCreate(entries, 216);
    return *handle != 0 ? FLT_SUCCESS : FLT_ERR_FORMAT;
}
