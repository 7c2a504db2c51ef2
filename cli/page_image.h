// page_image.h -- PNG files made into pages for saving.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/png_io.h"
#include "host/flic_host.h"

namespace cli {

// Reads the PNG and converts it (see quantize.h); failures end the command.
// Says on stderr when the colours had to be quantised.
flichost::Image loadPageImage(const std::string& path, bool dither);
// The same for an image already read, named name in messages.
flichost::Image pageFromImage(const PngImage& png, const std::string& name, bool dither);

// Refuses an image larger than a FLIC file's 16-bit sizes hold.
void checkPageSize(const std::string& path, uint32_t width, uint32_t height);

// What the PNG headers tell of a list of images.
struct ImageHeaders {
    uint32_t width = 0, height = 0;  // the first one's size
    bool allIndexed = true;
};

// Every image readable, a PNG of a size a FLIC holds and, unless resize,
// of the first one's size, checked from the PNG headers before anything is
// written; failures end the command.
ImageHeaders checkImageSizes(const std::vector<std::string>& images, bool resize);

}  // namespace cli
