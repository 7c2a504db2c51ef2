// png_io.h -- reading PNG images (libpng) and writing 8-bit indexed and RGB
// ones (libdeflate).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "imageio/picture.h"

namespace imageio {

// Reads the PNG at path; an error when the file cannot be read or is not a
// PNG. Errors name the file.
Error readPng(const std::string& path, Picture* image);
// The same from an open file, at its start; path names it in errors.
Error readPngStream(std::FILE* file, const std::string& path, Picture* image);

// Writes to file width x height indices (top row first) with the first
// paletteCount entries of palette (RGB triplets); errors name the file as
// name. The caller flushes and closes the file, and checks that for errors.
Error writeIndexedPng(FILE* file, const std::string& name, uint32_t width, uint32_t height, const uint8_t* indices,
                      const uint8_t* palette, int paletteCount);

// Writes to file width x height RGB pixels (3 bytes each, top row first).
Error writeRgbPng(FILE* file, const std::string& name, uint32_t width, uint32_t height, const uint8_t* rgb);

}  // namespace imageio
