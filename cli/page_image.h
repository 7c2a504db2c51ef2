// page_image.h -- a PNG file made into a page for saving.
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
// Fails when the image is larger than a FLIC file holds.
void checkPageSize(const PngImage& png, const std::string& name);

// Every image readable and of the first one's size, checked from the PNG
// headers before anything is written; failures end the command. Returns
// the size.
void checkImageSizes(const std::vector<std::string>& images, uint32_t* width = nullptr, uint32_t* height = nullptr);

}  // namespace cli
