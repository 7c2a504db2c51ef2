// page_image.cpp -- PNG file to page. A build without libpng has no pages
// from PNGs; the commands that need them are left out of its dispatch.
#include "cli/page_image.h"

#include "cli/cli_common.h"

#if FLIC_HAVE_PNG

#include <cstdio>

#include "cli/png_io.h"
#include "cli/quantize.h"

namespace cli {

flichost::Image loadPageImage(const std::string& path, bool dither) {
    PngImage png;
    std::string error;
    if (!readPng(path, &png, &error)) fail(path, error, FLT_ERR_OPEN_READ);
    // A FLIC header holds 16-bit sizes.
    if (png.width > 65535 || png.height > 65535)
        fail(path, "larger than 65535 x 65535, the most a FLIC file holds", FLT_ERR_SIZE);
    flichost::Image page;
    Conversion how = Conversion::Indexed;
    if (!toPage(png, dither, &page, &how, &error)) fail(path, error, FLT_ERR_FORMAT);
    if (how == Conversion::Quantised)
        std::fprintf(stderr, "flic: %s: more than 256 colours, quantised to 256%s\n", path.c_str(),
                     dither ? " with dithering" : "");
    return page;
}

}  // namespace cli

#else

namespace cli {

flichost::Image loadPageImage(const std::string& path, bool) { fail(path, "this build has no PNG support", 0); }

}  // namespace cli

#endif
