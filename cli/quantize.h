// quantize.h -- turning a PNG image into an 8-bit page with a 256-entry
// palette: indexed images as they stand, others mapped exactly when they
// have at most 256 colours, quantised with libimagequant otherwise.
#pragma once

#include <string>

#include "cli/png_io.h"
#include "host/flic_host.h"

namespace cli {

enum class Conversion { Indexed, Exact, Quantised };

// Alpha is composited over black: FLIC pages have no transparency.
// False with a message when the quantiser fails.
bool toPage(const PngImage& png, bool dither, flichost::Image* page, Conversion* how, std::string* error);

}  // namespace cli
