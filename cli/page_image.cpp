// page_image.cpp -- PNG file to page. A build without libpng has no pages
// from PNGs; the commands that need them are left out of its dispatch.
#include "cli/page_image.h"

#include "cli/cli_common.h"

namespace cli {

// Converts image files to 256-colour pages and writes pages back as PNG files. loadPageImage()
// checks and reads a file, then pageFromImage() tests its size here, reduces it to indices and a
// palette, and pageOf() moves the pixels into the page. expandImageDirs() and checkImageFiles()
// work on lists of paths without decoding an image, and scaledPage() fits a page to another size.
// This size check is compiled in every build: a side of 65535 passes and 65536 is refused. Without
// PNG support loadPageImage() only fails.
void checkPageSize(const std::string& path, uint32_t width, uint32_t height) {
    if (width > 65535 || height > 65535)
        fail(path,
             "is " + std::to_string(width) + "x" + std::to_string(height) +
                 ", larger than 65535 x 65535, the most a FLIC file holds",
             FLT_ERR_SIZE);
}

}  // namespace cli

#if FLIC_HAVE_PNG

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "imageio/image_dir.h"
#include "imageio/png_io.h"
#include "imageio/quantize.h"

namespace cli {

flichost::Image pageOf(imageio::Picture&& picture) {
    flichost::Image page;
    page.width = static_cast<int32_t>(picture.width);
    page.height = static_cast<int32_t>(picture.height);
    // Moved, not copied, so the picture's pixels must not be used afterwards.
    page.indices = std::move(picture.pixels);
    page.palette = picture.palette;
    page.delayMs = 0;
    return page;
}

flichost::Image pageFromImage(const imageio::Picture& png, const std::string& name, bool dither) {
    // Comes before the conversion, so an image too large for the format costs no quantising.
    checkPageSize(name, png.width, png.height);
    imageio::Picture page;
    imageio::Conversion how = imageio::Conversion::Indexed;
    must(imageio::toPage(png, name, dither, &page, &how));
    // Only a lossy conversion is announced; images that already fit in 256 colours pass silently.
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

void checkImageFiles(const std::vector<std::string>& images) {
    const int32_t code = FLT_ERR_OPEN_READ;
    for (const std::string& path : images) {
        std::error_code ec;
        // status() follows links, so a link to a regular file is accepted.
        std::filesystem::file_status st = std::filesystem::status(std::filesystem::u8path(path), ec);
        if (ec) fail(path, "cannot open it: " + ec.message(), code);
        if (std::filesystem::is_directory(st)) fail(path, "cannot read it: " + systemReason(EISDIR), code);
        // Refuses what is neither file nor directory, such as a named pipe.
        if (!std::filesystem::is_regular_file(st)) fail(path, "cannot read it: not a regular file", code);
    }
}

std::vector<std::string> expandImageDirs(const std::vector<std::string>& given) {
    std::vector<std::string> images;
    for (const std::string& path : given) {
        std::error_code ec;
        // A path that is missing or cannot be examined counts as no directory and stays in the
        // list, so its failure is left to whoever checks or reads it.
        if (!std::filesystem::is_directory(std::filesystem::u8path(path), ec)) {
            images.push_back(path);
            continue;
        }
        std::vector<std::string> inside;
        must(imageio::listImageDir(path, &inside));
        if (inside.empty()) fail(path, "holds no PNG or JPEG image", FLT_ERR_OPEN_READ);
        // Inserted where the folder stood: a.png, folder, b.png gives a.png, the folder's images,
        // b.png. Duplicates are kept.
        images.insert(images.end(), inside.begin(), inside.end());
    }
    return images;
}

flichost::Image scaledPage(const flichost::Image& page, int32_t width, int32_t height) {
    flichost::Image out;
    out.width = width, out.height = height;
    out.palette = page.palette;
    out.delayMs = page.delayMs;
    out.indices.resize(static_cast<size_t>(width) * height);
    std::vector<int32_t> column(static_cast<size_t>(width));
    // The centre of pixel x, (x + 1/2) * page.width / width, in whole numbers. From 4 columns to 2
    // it picks 1 and 3; from 2 to 4 it picks 0, 0, 1, 1. The result stays below page.width, since
    // 2x + 1 is less than 2 * width. The 64-bit product is needed because sides near 65535
    // overflow 32 bits. The columns are the same for every row, so they are worked out once.
    for (int32_t x = 0; x < width; ++x)
        column[x] = static_cast<int32_t>((2 * int64_t(x) + 1) * page.width / (2 * int64_t(width)));
    for (int32_t y = 0; y < height; ++y) {
        // The same formula for rows; sy is 64-bit, so the offset sy * page.width cannot overflow
        // 32 bits either.
        int64_t sy = (2 * int64_t(y) + 1) * page.height / (2 * int64_t(height));
        const uint8_t* in = page.indices.data() + sy * page.width;
        uint8_t* o = out.indices.data() + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width; ++x) o[x] = in[column[x]];
    }
    return out;
}

}  // namespace cli

#else

namespace cli {

flichost::Image loadPageImage(const std::string& path, bool) { fail(path, "this build has no PNG support", 0); }

}  // namespace cli

#endif
