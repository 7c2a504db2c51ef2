// gif_changes.h -- what one frame of an animated GIF must draw so that the
// canvas, composited over the previous page, shows the next page: the
// rectangle whose colours changed, drawn opaque or with the unchanged pixels
// see-through, over the global colour table or the page's own.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "imageio/picture.h"

namespace imageio {

// One way to draw a page as a GIF image.
struct GifFrameDraw {
    int32_t left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width * height indices, top row first
    int transparent = -1;         // the see-through index, or -1 for none
    bool ownTable = false;        // the page's palette as a local table
};

// The ways to draw page over previous (an empty picture for the first
// frame: the whole page), both indexed with 256 entries, each composited to
// the page's colours on every pixel.
// The global table is the first frame's palette. The caller keeps the one
// that codes smallest.
std::vector<GifFrameDraw> gifFrameDraws(const Picture& page, const Picture& previous,
                                        const Palette& global);

}  // namespace imageio
