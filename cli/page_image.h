// page_image.h -- PNG files made into pages for saving.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/flic_host.h"

namespace cli {

// Reads the PNG and converts it (see quantize.h); failures end the command.
// Says on stderr when the colours had to be quantised.
flichost::Image loadPageImage(const std::string& path, bool dither);

// Refuses an image larger than a FLIC file's 16-bit sizes hold.
void checkPageSize(const std::string& path, uint32_t width, uint32_t height);

// Every image readable, a PNG of a size a FLIC holds and, unless resize,
// of the first one's size, checked from the PNG headers before anything is
// written; failures end the command. Returns the first one's size.
void checkImageSizes(const std::vector<std::string>& images, bool resize, uint32_t* width = nullptr,
                     uint32_t* height = nullptr);

// How saveImages goes about it.
struct SaveImagesOptions {
    bool stamp = true;    // page 1 gets a postage stamp
    bool dither = false;
    bool quiet = false;   // no progress, no notes of resized images
    std::string progressLabel;
};

// A new FLC at path (a file made for it, see output_file.h): the first
// image page 1, the others appended (resized by the module to page 1's
// size), read one at a time so memory holds one page. Failures name out.
void saveImages(const std::vector<std::string>& images, const std::string& path, const std::string& out,
                const SaveImagesOptions& options);

}  // namespace cli
