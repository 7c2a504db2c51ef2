// page_image.h -- PNG files made into pages for saving, and pages written
// as PNG files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filesafe/output_file.h"
#include "host/flic_host.h"
#include "imageio/picture.h"

namespace cli {

// Reads the PNG and converts it (see quantize.h); failures end the command.
// Says on stderr when the colours had to be quantised.
flichost::Image loadPageImage(const std::string& path, bool dither);
// The same for an image already read, named name in messages.
flichost::Image pageFromImage(const imageio::Picture& png, const std::string& name, bool dither);
// An indexed picture of 256 entries as a page, its storage taken over.
flichost::Image pageOf(imageio::Picture&& picture);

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

// A page as an indexed PNG with its 256 colours into out, which is then
// closed.
filesafe::Error writePagePng(filesafe::OutputFile& out, const flichost::Image& page);

}  // namespace cli
