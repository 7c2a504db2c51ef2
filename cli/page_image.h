// page_image.h -- a PNG file made into a page for saving.
#pragma once

#include <string>

#include "host/flic_host.h"

namespace cli {

// Reads the PNG and converts it (see quantize.h); failures end the command.
// Says on stderr when the colours had to be quantised.
flichost::Image loadPageImage(const std::string& path, bool dither);

}  // namespace cli
