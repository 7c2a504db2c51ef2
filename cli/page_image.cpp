// page_image.cpp -- PNG file to page. A build without libpng has no pages
// from PNGs; the commands that need them are left out of its dispatch.
#include "cli/page_image.h"

#include "cli/cli_common.h"

namespace cli {

void checkPageSize(const std::string& path, uint32_t width, uint32_t height) {
    if (width > 65535 || height > 65535)
        fail(path,
             "is " + std::to_string(width) + "x" + std::to_string(height) +
                 ", larger than 65535 x 65535, the most a FLIC file holds",
             FLT_ERR_SIZE);
}

}  // namespace cli

#if FLIC_HAVE_PNG

#include <cstdio>

#include "imageio/png_io.h"
#include "imageio/quantize.h"

namespace cli {

flichost::Image pageOf(imageio::Picture&& picture) {
    flichost::Image page;
    page.width = static_cast<int32_t>(picture.width);
    page.height = static_cast<int32_t>(picture.height);
    page.indices = std::move(picture.pixels);
    page.palette = picture.palette;
    page.delayMs = 0;
    return page;
}

flichost::Image pageFromImage(const imageio::Picture& png, const std::string& name, bool dither) {
    checkPageSize(name, png.width, png.height);
    imageio::Picture page;
    imageio::Conversion how = imageio::Conversion::Indexed;
    must(imageio::toPage(png, name, dither, &page, &how));
    if (how == imageio::Conversion::Quantised)
        std::fprintf(stderr, "flic: %s: more than 256 colours, quantised to 256%s\n", name.c_str(),
                     dither ? " with dithering" : "");
    return pageOf(std::move(page));
}

flichost::Image loadPageImage(const std::string& path, bool dither) {
    checkInputFile(path);
    imageio::Picture png;
    must(imageio::readPng(path, &png));
    return pageFromImage(png, path, dither);
}

filesafe::Error writePagePng(filesafe::OutputFile& out, const flichost::Image& page) {
    FILE* stream = nullptr;
    if (filesafe::Error e = out.stream(&stream)) return e;
    // The PNG comes whole from memory: unbuffered, it is one write.
    if (stream != stdout) std::setvbuf(stream, nullptr, _IONBF, 0);
    if (filesafe::Error e = imageio::writeIndexedPng(stream, out.name(), static_cast<uint32_t>(page.width),
                                                     static_cast<uint32_t>(page.height), page.indices.data(),
                                                     page.palette.data(), 256))
        return e;
    return out.close();
}

namespace {

std::string sizeText(uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

}  // namespace

ImageHeaders checkImageSizes(const std::vector<std::string>& images, bool resize) {
    ImageHeaders headers;
    uint32_t firstW = 0, firstH = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        checkInputFile(images[i]);
        uint32_t w = 0, h = 0;
        bool indexed = false;
        must(imageio::readPngSize(images[i], &w, &h, &indexed));
        checkPageSize(images[i], w, h);
        headers.allIndexed = headers.allIndexed && indexed;
        if (i == 0) firstW = w, firstH = h;
        if (!resize && (w != firstW || h != firstH))
            fail(images[i],
                 "is " + sizeText(w, h) + ", but the first image, " + images[0] + ", is " + sizeText(firstW, firstH) +
                     "; give --resize to scale every image to " + sizeText(firstW, firstH),
                 FLT_ERR_SIZE);
    }
    headers.width = firstW, headers.height = firstH;
    return headers;
}

}  // namespace cli

#else

namespace cli {

flichost::Image loadPageImage(const std::string& path, bool) { fail(path, "this build has no PNG support", 0); }

}  // namespace cli

#endif
