// page_image.h -- a PNG file made into a page for saving.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/flic_host.h"

namespace cli {

// Reads the PNG and converts it (see quantize.h); failures end the command.
// Says on stderr when the colours had to be quantised.
flichost::Image loadPageImage(const std::string& path, bool dither);

// Every image readable and of the first one's size, checked from the PNG
// headers before anything is written; failures end the command. Returns
// the size.
void checkImageSizes(const std::vector<std::string>& images, uint32_t* width = nullptr, uint32_t* height = nullptr);

// A new FLC at path: the first image page 1 (with its postage stamp when
// stamp is set), the others appended, read one at a time so memory holds one
// page. Failures name out.
void saveImages(const std::vector<std::string>& images, const std::string& path, const std::string& out, bool stamp,
                bool dither);

}  // namespace cli
