// host_bitmap.h -- kernel bitmaps and palettes made from host images, and
// back. Internal to the host library.
#pragma once

#include <array>
#include <cstdint>

#include "host/flic_host.h"

namespace flichost {

// 768 RGB bytes <-> 256 kernel palette entries (blue, green, red, 0).
void rgbToQuads(const Palette& rgb, KrnRgbQuad quads[256]);
// Entries the palette does not have stay zero.
void paletteToRgb(const KrnPalette* palette, Palette* rgb);

// A kernel bitmap holding an image at 8 bits per pixel with its palette
// attached, stored top row first or (bottomUp) bottom row first with
// rowOrder 2. Freed when the object dies.
class HostBitmap {
public:
    HostBitmap() = default;
    ~HostBitmap();
    HostBitmap(const HostBitmap&) = delete;
    HostBitmap& operator=(const HostBitmap&) = delete;

    // FLT_SUCCESS, or the kernel's failure.
    int32_t fill(const Image& image, bool bottomUp);
    KrnBitmap* get() { return &bitmap_; }

private:
    KrnBitmap bitmap_{};
    bool accessed_ = false;
};

// Copies the rows of an 8-bit kernel bitmap (stored in its rowOrder) into
// image, top row first, and its palette. FLT_SUCCESS or the kernel's result.
int32_t imageFromBitmap(KrnBitmap* bitmap, Image* image);

}  // namespace flichost
