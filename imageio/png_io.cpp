// png_io.cpp -- PNG reading with libpng (png_io_write.cpp writes). libpng reports
// errors by longjmp, so the functions that call it keep no C++ objects of
// their own between setjmp and the calls; the buffers live in the callers.
#include "imageio/png_io.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "filesafe/utf8_files.h"
#include "flic/flt_result.h"

namespace imageio {

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

struct ReadState {
    Picture* image;
    std::vector<png_bytep>* rows;
    char message[200];
};

void errorHandler(png_structp png, png_const_charp message) {
    char* out = static_cast<char*>(png_get_error_ptr(png));
    std::snprintf(out, 200, "%s", message);
    png_longjmp(png, 1);
}

void warningHandler(png_structp, png_const_charp) {}

// Entries that tRNS makes see-through are composited over black, as RGBA
// pixels are: a FLIC page has no transparency, and the same picture saved
// indexed or as RGBA gives the same page.
void compositeTransparentEntries(png_structp png, png_infop info, Picture* image) {
    png_bytep alpha = nullptr;
    int alphas = 0;
    if (!png_get_tRNS(png, info, &alpha, &alphas, nullptr) || !alpha) return;
    for (int i = 0; i < alphas && i < image->paletteCount; ++i)
        for (int c = 0; c < 3; ++c) {
            uint8_t& v = image->palette[3 * i + c];
            v = overBlack(v, alpha[i]);
        }
}

// The palette of an indexed PNG, its see-through entries composited.
void readPalette(png_structp png, png_infop info, Picture* image) {
    png_colorp entries = nullptr;
    int count = 0;
    if (!png_get_PLTE(png, info, &entries, &count) || count <= 0) return;
    if (count > 256) count = 256;
    for (int i = 0; i < count; ++i) {
        image->palette[3 * i] = entries[i].red;
        image->palette[3 * i + 1] = entries[i].green;
        image->palette[3 * i + 2] = entries[i].blue;
    }
    image->paletteCount = count;
    compositeTransparentEntries(png, info, image);
}

// What libpng is to deliver: the indices of an indexed PNG, 8-bit RGBA of
// every other kind.
void setTransforms(png_structp png, png_infop info, Picture* image) {
    int colorType = png_get_color_type(png, info);
    if (image->indexed) {
        if (png_get_bit_depth(png, info) < 8) png_set_packing(png);
        readPalette(png, info, image);
    } else {
        png_set_expand(png);
        png_set_strip_16(png);
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
        if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
            png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

// The pixels, into the caller's buffers.
void readPixels(png_structp png, png_infop info, ReadState* state) {
    Picture* image = state->image;
    size_t rowBytes = png_get_rowbytes(png, info);
    size_t expected = static_cast<size_t>(image->width) * (image->indexed ? 1 : 4);
    if (rowBytes != expected) png_error(png, "unsupported pixel layout");
    image->pixels.resize(expected * image->height);
    state->rows->resize(image->height);
    for (png_uint_32 y = 0; y < image->height; ++y) (*state->rows)[y] = image->pixels.data() + expected * y;
    png_read_image(png, state->rows->data());
    png_read_end(png, nullptr);
}

// 0 on success; else the message is in state->message.
int readWithLibpng(FILE* file, ReadState* state) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state->message, errorHandler, warningHandler);
    if (!png) return -1;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return -1;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return -1;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    Picture* image = state->image;
    image->width = png_get_image_width(png, info);
    image->height = png_get_image_height(png, info);
    if (static_cast<uint64_t>(image->width) * image->height > kMaxImagePixels) png_error(png, "image too large");
    image->indexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    setTransforms(png, info, image);
    readPixels(png, info, state);
    png_destroy_read_struct(&png, &info, nullptr);
    return 0;
}

}  // namespace

namespace {

Error readPngParts(std::FILE* file, const std::string& path, Picture* image) {
    unsigned char signature[8] = {};
    if (std::fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        return filesafe::failure(path, "not a PNG image", 0, FLT_ERR_OPEN_READ);
    std::rewind(file);
    std::vector<png_bytep> rows;
    ReadState state{image, &rows, {}};
    std::snprintf(state.message, sizeof state.message, "cannot read the PNG image");
    if (readWithLibpng(file, &state) != 0) return filesafe::failure(path, state.message, 0, FLT_ERR_OPEN_READ);
    if (image->width == 0 || image->height == 0) return filesafe::failure(path, "empty image", 0, FLT_ERR_OPEN_READ);
    return Error();
}

Error readPngParts(const std::string& path, Picture* image) {
    FilePtr file(filesafe::openFile(path, "rb"));
    if (!file) return filesafe::failure(path, "cannot open", errno, FLT_ERR_OPEN_READ);
    return readPngParts(file.get(), path, image);
}

}  // namespace

Error readPng(const std::string& path, Picture* image) { return readPngParts(path, image); }

Error readPngStream(std::FILE* file, const std::string& path, Picture* image) {
    return readPngParts(file, path, image);
}

}  // namespace imageio
