// page_image.cpp -- PNG file to page. A build without libpng has no pages
// from PNGs; the commands that need them are left out of its dispatch.
#include "cli/page_image.h"

#include "cli/cli_common.h"

#if FLIC_HAVE_PNG

#include <cstdio>

#include "cli/quantize.h"

namespace cli {

void checkPageSize(const PngImage& png, const std::string& name) {
    // A FLIC header holds 16-bit sizes.
    if (png.width > 65535 || png.height > 65535)
        fail(name, "larger than 65535 x 65535, the most a FLIC file holds", FLT_ERR_SIZE);
}

flichost::Image pageFromImage(const PngImage& png, const std::string& name, bool dither) {
    checkPageSize(png, name);
    flichost::Image page;
    Conversion how = Conversion::Indexed;
    std::string error;
    if (!toPage(png, dither, &page, &how, &error)) fail(name, error, FLT_ERR_FORMAT);
    if (how == Conversion::Quantised)
        std::fprintf(stderr, "flic: %s: more than 256 colours, quantised to 256%s\n", name.c_str(),
                     dither ? " with dithering" : "");
    return page;
}

flichost::Image loadPageImage(const std::string& path, bool dither) {
    PngImage png;
    std::string error;
    if (!readPng(path, &png, &error)) fail(path, error, FLT_ERR_OPEN_READ);
    return pageFromImage(png, path, dither);
}

void checkImageSizes(const std::vector<std::string>& images, uint32_t* width, uint32_t* height) {
    uint32_t firstW = 0, firstH = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        uint32_t w = 0, h = 0;
        std::string error;
        if (!readPngSize(images[i], &w, &h, &error)) fail(images[i], error, FLT_ERR_OPEN_READ);
        if (i == 0) firstW = w, firstH = h;
        if (w != firstW || h != firstH)
            fail(images[i],
                 "is " + std::to_string(w) + "x" + std::to_string(h) + ", the first image " + std::to_string(firstW) +
                     "x" + std::to_string(firstH),
                 FLT_ERR_SIZE);
    }
    if (width) *width = firstW;
    if (height) *height = firstH;
}

}  // namespace cli

#else

namespace cli {

flichost::Image loadPageImage(const std::string& path, bool) { fail(path, "this build has no PNG support", 0); }

}  // namespace cli

#endif
