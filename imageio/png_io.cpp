// png_io.cpp -- PNG reading and indexed writing with libpng. libpng reports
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

// A write of indices with a palette, or (palette null) of RGB pixels.
struct WriteState {
    uint32_t width, height;
    const uint8_t* pixels;
    const uint8_t* palette;
    int paletteCount;
    char message[200];
    FILE* file;
    int writeError;  // errno of the failed write, 0 when none failed
};

// libpng's own writer says only "Write Error"; this one keeps the reason.
void writeData(png_structp png, png_bytep data, png_size_t length) {
    WriteState* state = static_cast<WriteState*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, state->file) != length) {
        state->writeError = errno != 0 ? errno : EIO;
        png_error(png, "cannot write");
    }
}

void flushData(png_structp) {}

int writeWithLibpng(WriteState* state) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state->message, errorHandler, warningHandler);
    if (!png) return -1;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return -1;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return -1;
    }
    png_set_write_fn(png, state, writeData, flushData);
    bool indexed = state->palette != nullptr;
    png_set_IHDR(png, info, state->width, state->height, 8, indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (indexed) {
        png_color entries[256];
        for (int i = 0; i < state->paletteCount; ++i) {
            entries[i].red = state->palette[3 * i];
            entries[i].green = state->palette[3 * i + 1];
            entries[i].blue = state->palette[3 * i + 2];
        }
        png_set_PLTE(png, info, entries, state->paletteCount);
    }
    png_write_info(png, info);
    size_t rowBytes = static_cast<size_t>(state->width) * (indexed ? 1 : 3);
    for (uint32_t y = 0; y < state->height; ++y)
        png_write_row(png, const_cast<png_bytep>(state->pixels + rowBytes * y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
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

Error writePng(WriteState* state, const std::string& name) {
    WriteState& s = *state;
    std::snprintf(s.message, sizeof s.message, "cannot write the PNG image");
    errno = 0;
    if (writeWithLibpng(state) == 0) return Error();
    if (s.writeError != 0) return filesafe::failure(name, "cannot write it", s.writeError);
    return filesafe::failure(name, s.message);
}

}  // namespace

Error readPng(const std::string& path, Picture* image) { return readPngParts(path, image); }

Error readPngStream(std::FILE* file, const std::string& path, Picture* image) {
    return readPngParts(file, path, image);
}

Error writeIndexedPng(FILE* file, const std::string& name, uint32_t width, uint32_t height, const uint8_t* indices,
                      const uint8_t* palette, int paletteCount) {
    WriteState state{width, height, indices, palette, paletteCount < 1 ? 1 : paletteCount > 256 ? 256 : paletteCount,
                     {}, file, 0};
    return writePng(&state, name);
}

Error writeRgbPng(FILE* file, const std::string& name, uint32_t width, uint32_t height, const uint8_t* rgb) {
    WriteState state{width, height, rgb, nullptr, 0, {}, file, 0};
    return writePng(&state, name);
}

}  // namespace imageio
