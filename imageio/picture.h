// picture.h -- the one picture type of the image readers and writers: a PNG
// as read, a GIF's composited frame, an image made into a page.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "filesafe/error.h"
#include "flic/flic_format.h"

namespace imageio {

using filesafe::Error;

// 256 entries of red, green, blue, as a FLIC page holds them.
using Palette = std::array<uint8_t, FLIC_PALETTE_SIZE>;

// The most pixels a picture read into memory may have (a PNG, a GIF's
// screen): larger ones are refused before their storage is allocated.
constexpr uint64_t kMaxImagePixels = uint64_t(1) << 26;

// Indexed pictures keep their indices and palette; every other kind comes
// as 8-bit RGBA.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    bool indexed = false;
    std::vector<uint8_t> pixels;              // indexed: 1 byte per pixel; else RGBA
    Palette palette{};                        // indexed only; missing entries are 0
    int paletteCount = 0;
};

// A colour component seen through alpha over black: a FLIC page has no
// transparency. Indexed PNGs get it on the entries tRNS makes see-through.
inline uint8_t overBlack(unsigned value, unsigned alpha) { return static_cast<uint8_t>((value * alpha + 127) / 255); }

}  // namespace imageio
