// quantize.h -- turning a PNG image into an 8-bit page with a 256-entry
// palette: indexed images as they stand, others mapped exactly when they
// have at most 256 colours, quantised with libimagequant otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "cli/png_io.h"
#include "host/flic_host.h"

namespace cli {

enum class Conversion { Indexed, Exact, Quantised };

// Alpha is composited over black: FLIC pages have no transparency.
// False with a message when the quantiser fails.
bool toPage(const PngImage& png, bool dither, flichost::Image* page, Conversion* how, std::string* error);

// An RGB triplet as one number, for maps from colours.
uint32_t colorKey(const uint8_t* rgb);
// Each colour of the first count entries of palette to its first entry.
void colorEntries(const flichost::Palette& palette, int count, std::unordered_map<uint32_t, uint8_t>* entries);

// One palette for many images. Either every image is added (one at a time;
// each may be dropped after) and make() chooses the palette: their own
// colours when all of them together are at most 256, else libimagequant's
// palette for one histogram of them all; or use() takes the colours of a
// given image. map() then gives an image's page in that palette.
class SharedPalette {
public:
    explicit SharedPalette(bool dither);
    ~SharedPalette();
    SharedPalette(const SharedPalette&) = delete;
    SharedPalette& operator=(const SharedPalette&) = delete;

    bool add(const PngImage& png, std::string* error);
    bool make(std::string* error);
    // The given image's palette (indexed) or colours (at most 256, or
    // quantised to 256), in their order; images are mapped to the nearest.
    bool use(const PngImage& png, std::string* error);
    bool map(const PngImage& png, flichost::Image* page, std::string* error);
    // After make(): whether the images had to be quantised.
    bool quantised() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace cli
