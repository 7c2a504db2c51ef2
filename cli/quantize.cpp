// quantize.cpp -- PNG pixels to palette indices.
#include "cli/quantize.h"

#include <libimagequant.h>

#include <memory>
#include <unordered_map>

namespace cli {

namespace {

// Reduces a decoded PNG to at most 256 palette entries and one index per pixel. toPage() takes an
// indexed image as it is; any other is laid over black and mapped exactly if its colours fit, and
// only else handed to libimagequant, so quantising never touches an image that does not need it.
// These deleters let unique_ptr free the library's objects on every return path.
struct LiqDeleter {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
    void operator()(liq_image* p) const { liq_image_destroy(p); }
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

// RGBA over black, alpha made opaque.
std::vector<uint8_t> opaqueRgba(const PngImage& png) {
    std::vector<uint8_t> out(png.pixels.size());
    // Relies on pixels holding whole groups of four bytes, as images that are not indexed do.
    for (size_t i = 0; i < png.pixels.size(); i += 4) {
        unsigned a = png.pixels[i + 3];
        // Adding 127 rounds to nearest: 200 at alpha 128 gives (25600 + 127) / 255 = 100. Alpha
        // 255 leaves the value as it is and alpha 0 gives black, so all fully transparent pixels
        // share one colour.
        for (int c = 0; c < 3; ++c) out[i + c] = static_cast<uint8_t>((png.pixels[i + c] * a + 127) / 255);
        out[i + 3] = 0xFF;
    }
    return out;
}

// Maps every pixel to its colour's entry, in order of first appearance;
// false when there are more than 256 colours.
bool mapExactly(const std::vector<uint8_t>& rgba, flichost::Image* page) {
    std::unordered_map<uint32_t, uint8_t> entries;
    size_t pixels = rgba.size() / 4;
    for (size_t p = 0; p < pixels; ++p) {
        const uint8_t* c = &rgba[4 * p];
        // Packs the colour as 0xRRGGBB. Alpha is left out because opaqueRgba() made it 255
        // everywhere.
        uint32_t key = static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
        auto found = entries.find(key);
        if (found == entries.end()) {
            // Tested before a new entry is added, so indices run from 0 to 255 and fit in a byte.
            // On false, the page already holds part of a palette and some indices, which the
            // caller must replace.
            if (entries.size() == 256) return false;
            uint8_t index = static_cast<uint8_t>(entries.size());
            found = entries.emplace(key, index).first;
            page->palette[3 * index] = c[0];
            page->palette[3 * index + 1] = c[1];
            page->palette[3 * index + 2] = c[2];
        }
        page->indices[p] = found->second;
    }
    return true;
}

bool quantise(std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, bool dither, flichost::Image* page,
              std::string* error) {
    std::unique_ptr<liq_attr, LiqDeleter> attr(liq_attr_create());
    if (!attr || liq_set_max_colors(attr.get(), 256) != LIQ_OK) {
        *error = "cannot set up the quantiser";
        return false;
    }
    // The library reads rgba in place, so the buffer must outlive image. A gamma of 0 selects the
    // library's default.
    std::unique_ptr<liq_image, LiqDeleter> image(
        liq_image_create_rgba(attr.get(), rgba.data(), static_cast<int>(width), static_cast<int>(height), 0));
    if (!image) {
        *error = "the quantiser refused the image";
        return false;
    }
    liq_result* raw = nullptr;
    if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK || !raw) {
        *error = "quantising failed";
        return false;
    }
    std::unique_ptr<liq_result, LiqDeleter> result(raw);
    liq_set_dithering_level(result.get(), dither ? 1.0f : 0.0f);
    // Writes straight into the page, so indices must already have one byte per pixel.
    if (liq_write_remapped_image(result.get(), image.get(), page->indices.data(), page->indices.size()) != LIQ_OK) {
        *error = "remapping failed";
        return false;
    }
    // Fetched after remapping, which may still adjust the palette. It belongs to result and is
    // valid only as long as result lives.
    const liq_palette* palette = liq_get_palette(result.get());
    // Entries past the count keep the zeros the caller filled in.
    for (unsigned i = 0; i < palette->count && i < 256; ++i) {
        page->palette[3 * i] = palette->entries[i].r;
        page->palette[3 * i + 1] = palette->entries[i].g;
        page->palette[3 * i + 2] = palette->entries[i].b;
    }
    return true;
}

}  // namespace

bool toPage(const PngImage& png, bool dither, flichost::Image* page, Conversion* how, std::string* error) {
    page->width = static_cast<int32_t>(png.width);
    page->height = static_cast<int32_t>(png.height);
    page->palette.fill(0);
    page->delayMs = 0;
    if (png.indexed) {
        page->indices = png.pixels;
        page->palette = png.palette;
        *how = Conversion::Indexed;
        return true;
    }
    // Sized here because both mapExactly() and quantise() write into existing storage.
    page->indices.assign(static_cast<size_t>(png.width) * png.height, 0);
    std::vector<uint8_t> rgba = opaqueRgba(png);
    if (mapExactly(rgba, page)) {
        *how = Conversion::Exact;
        return true;
    }
    // Wipes the colours mapExactly() stored before giving up; otherwise they would remain in
    // entries the quantiser leaves unused.
    page->palette.fill(0);
    *how = Conversion::Quantised;
    return quantise(rgba, png.width, png.height, dither, page, error);
}

}  // namespace cli
