// png_io.h -- reading PNG images and writing 8-bit indexed and RGB ones (libpng).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/flic_host.h"

namespace cli {

class OutputFile;

// The most pixels an image read into memory may have (a PNG, a GIF's
// screen): larger ones are refused before their storage is allocated.
constexpr uint64_t kMaxImagePixels = uint64_t(1) << 26;

// A PNG as read: indexed ones keep their indices and palette; every other
// kind comes as 8-bit RGBA.
struct PngImage {
    uint32_t width = 0;
    uint32_t height = 0;
    bool indexed = false;
    std::vector<uint8_t> pixels;              // indexed: 1 byte per pixel; else RGBA
    flichost::Palette palette{};       // indexed only; missing entries are 0
    int paletteCount = 0;
};

// A colour component seen through alpha over black: a FLIC page has no
// transparency. Indexed PNGs get it on the entries tRNS makes see-through.
inline uint8_t overBlack(unsigned value, unsigned alpha) { return static_cast<uint8_t>((value * alpha + 127) / 255); }

// False with a message when the file cannot be read or is not a PNG.
bool readPng(const std::string& path, PngImage* image, std::string* error);
// Only the size (and whether it is indexed), from the PNG's header: no
// pixels are read.
bool readPngSize(const std::string& path, uint32_t* width, uint32_t* height, std::string* error,
                 bool* indexed = nullptr);

// Writes to file width x height indices (top row first) with the first
// paletteCount entries of palette (RGB triplets). The caller flushes and
// closes the file, and checks that for errors.
bool writeIndexedPng(FILE* file, uint32_t width, uint32_t height, const uint8_t* indices, const uint8_t* palette,
                     int paletteCount, std::string* error);

// Writes to file width x height RGB pixels (3 bytes each, top row first).
bool writeRgbPng(FILE* file, uint32_t width, uint32_t height, const uint8_t* rgb, std::string* error);

// A page as an indexed PNG with its 256 colours into out, which is then
// closed; failures end the command.
void writePagePng(OutputFile& out, const flichost::Image& page);

}  // namespace cli
