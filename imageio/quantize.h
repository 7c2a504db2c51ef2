// quantize.h -- turning a picture into an 8-bit page (an indexed picture
// with a 256-entry palette): indexed pictures as they stand, others mapped
// exactly when they have at most 256 colours, quantised with libimagequant
// otherwise. Errors name the picture as the name given.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "imageio/picture.h"

namespace imageio {

enum class Conversion { Indexed, Exact, Quantised };

// Alpha is composited over black: FLIC pages have no transparency. An
// error when the quantiser fails.
Error toPage(const Picture& png, const std::string& name, bool dither, Picture* page, Conversion* how);

// An RGB triplet as one number, for maps from colours.
uint32_t colorKey(const uint8_t* rgb);
// Each colour of the first count entries of palette to its first entry.
void colorEntries(const Palette& palette, int count, std::unordered_map<uint32_t, uint8_t>* entries);

// The colours of one image (alpha over black), each once, in the order they
// first appear, with the number of pixels of each.
struct ImageColors {
    std::vector<uint32_t> colors;  // as colorKey
    std::vector<uint32_t> counts;
};
ImageColors colorsOf(const Picture& png);

// Makes the quantiser run on the calling thread alone, for threads of our
// own that each quantise an image (its own threads would wait for work
// spinning, in every thread).
void quantiseOnThisThread();

// One palette for many images. Either the colours of every image are added
// (in the images' order) and make() chooses the palette: their own colours
// when all of them together are at most 256, else libimagequant's palette
// for one histogram of them all; or use() takes the colours of a given
// image. map() then gives an image's page in that palette: each colour its
// nearest entry, or libimagequant's dithering to the palette. colorsOf and
// map may run on any thread, several at once.
class SharedPalette {
public:
    explicit SharedPalette(bool dither);
    ~SharedPalette();
    SharedPalette(const SharedPalette&) = delete;
    SharedPalette& operator=(const SharedPalette&) = delete;

    Error add(const ImageColors& colors, const std::string& name);
    Error make(const std::string& name);
    // The given image's palette (indexed) or colours (at most 256, or
    // quantised to 256), in their order; images are mapped to the nearest.
    Error use(const Picture& png, const std::string& name);
    Error map(const Picture& png, const std::string& name, Picture* page) const;
    // After make(): whether the images had to be quantised.
    bool quantised() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace imageio
