// host_bitmap.cpp -- kernel bitmaps and palettes made from host images.
#include "host/host_bitmap.h"
#include "flic/flic_format.h"

#include <new>

namespace flichost {

// Moves 8-bit images between the host's packed form and kernel bitmaps. HostBitmap::fill copies
// rows and palette into a bitmap that its destructor frees, while imageFromBitmap does the reverse
// into memory owned by the image. Both mirror the row index when rowOrder is 2, so the host side
// stays top row first. The palette loops touch bytes 0 to 767, which the size check here keeps
// within Palette.
static_assert(sizeof(Palette) == FLIC_PALETTE_SIZE, "a host palette is a FLIC palette");

void rgbToQuads(const Palette& rgb, KrnRgbQuad quads[256]) {
    for (int i = 0; i < 256; ++i) {
        quads[i].red = rgb[3 * i];
        quads[i].green = rgb[3 * i + 1];
        quads[i].blue = rgb[3 * i + 2];
        quads[i].reserved = 0;
    }
}

void paletteToRgb(const KrnPalette* palette, Palette* rgb) {
    rgb->fill(0);
    if (!palette) return;
    KrnRgbQuad quads[256] = {};
    int32_t count = krnPaletteGetEntries(palette, quads, 256);
    // Only 256 entries were fetched, so a larger reported count must not drive the loop. A
    // negative count skips it and leaves black.
    if (count > 256) count = 256;
    for (int32_t i = 0; i < count; ++i) {
        (*rgb)[3 * i] = quads[i].red;
        (*rgb)[3 * i + 1] = quads[i].green;
        (*rgb)[3 * i + 2] = quads[i].blue;
    }
}

HostBitmap::~HostBitmap() {
    // Access began in fill and has to end before the storage goes; the flag covers a fill that
    // failed earlier.
    if (accessed_) krnBitmapEndAccess(&bitmap_);
    krnBitmapFree(&bitmap_);
}

int32_t HostBitmap::fill(const Image& image, bool bottomUp) {
    if (!image.consistent()) return HOST_ERR_BAD_IMAGE;
    int32_t r = krnBitmapInit(&bitmap_, image.width, image.height, 8);
    if (r != KRN_SUCCESS) return r;
    r = krnBitmapAllocate(&bitmap_, 1);
    if (r != KRN_SUCCESS) return r;
    krnBitmapBeginAccess(&bitmap_);
    accessed_ = true;
    bitmap_.rowOrder = bottomUp ? 2 : 0;
    for (int32_t line = 0; line < image.height; ++line) {
        int32_t stored = bottomUp ? image.height - 1 - line : line;
        const uint8_t* row = image.indices.data() + static_cast<size_t>(line) * static_cast<size_t>(image.width);
        r = krnBitmapPutRow(&bitmap_, row, stored, image.width);
        if (r != image.width) return r < 0 ? r : KRN_ERR_ROW;
    }
    KrnRgbQuad quads[256];
    rgbToQuads(image.palette, quads);
    KrnPalette* palette = krnPaletteCreate(quads, 256);
    if (!palette) return FLT_ERR_NO_MEMORY;
    r = krnBitmapSetPalette(&bitmap_, palette);
    if (r != KRN_SUCCESS) {
        // The bitmap did not take the palette, so it is still ours to release.
        krnPaletteRelease(palette);
        return r;
    }
    bitmap_.flags &= ~KRN_BITMAP_PALETTE_FLAG;
    return FLT_SUCCESS;
}

int32_t imageFromBitmap(KrnBitmap* bitmap, Image* image) {
    // Rejecting sizes below 1 first keeps the size_t casts from turning a negative into a huge
    // allocation.
    if (bitmap->width <= 0 || bitmap->height <= 0) return KRN_ERR_ARGUMENT;
    try {
        image->indices.assign(static_cast<size_t>(bitmap->width) * static_cast<size_t>(bitmap->height), 0);
    } catch (const std::bad_alloc&) {
        return FLT_ERR_NO_MEMORY;
    }
    image->width = bitmap->width;
    image->height = bitmap->height;
    bool bottomUp = bitmap->rowOrder == 2;
    for (int32_t stored = 0; stored < bitmap->height; ++stored) {
        int32_t line = bottomUp ? bitmap->height - 1 - stored : stored;
        uint8_t* row = image->indices.data() + static_cast<size_t>(line) * static_cast<size_t>(bitmap->width);
        int32_t r = krnBitmapGetRow(bitmap, row, stored, bitmap->width);
        if (r != bitmap->width) return r < 0 ? r : KRN_ERR_ROW;
    }
    paletteToRgb(bitmap->paletteHandle, &image->palette);
    return FLT_SUCCESS;
}

}  // namespace flichost
