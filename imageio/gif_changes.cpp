// gif_changes.cpp -- the changed rectangle of a page and the ways to draw it.
//
// Pixels compare by colour, not index, since the palette may change between
// pages. Nothing is disposed, so a pixel left out of the rectangle or drawn
// see-through shows the previous page's colour, which is the page's own.
#include "imageio/gif_changes.h"

#include <algorithm>
#include <cstring>

namespace imageio {

namespace {

const int kColors = 256;

bool sameColor(const Palette& a, uint8_t i, const Palette& b, uint8_t j) {
    return std::memcmp(&a[3 * size_t(i)], &b[3 * size_t(j)], 3) == 0;
}

// Which pixels changed colour since previous, and the rectangle around them
// (width 0 when none did).
struct Changes {
    std::vector<uint8_t> changed;  // per pixel of the page
    int32_t left = 0, top = 0, width = 0, height = 0;
};

Changes findChanges(const Picture& page, const Picture& previous) {
    Changes c;
    c.changed.assign(page.pixels.size(), 0);
    const int32_t width = int32_t(page.width), height = int32_t(page.height);
    int32_t left = width, right = -1, top = height, bottom = -1;
    bool samePalette = page.palette == previous.palette;
    for (int32_t y = 0; y < height; ++y) {
        size_t row = size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x) {
            uint8_t now = page.pixels[row + x], before = previous.pixels[row + x];
            bool differs = samePalette ? now != before : !sameColor(page.palette, now, previous.palette, before);
            if (!differs) continue;
            c.changed[row + x] = 1;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    if (right >= 0) c.left = left, c.top = top, c.width = right - left + 1, c.height = bottom - top + 1;
    return c;
}

// The rectangle's pixels of page; with a see-through index, the unchanged
// ones take it. ownTable is set when a drawn pixel's colour differs in the
// global table.
GifFrameDraw drawRect(const Picture& page, const Changes& c, int transparent,
                      const Palette& global) {
    GifFrameDraw d;
    d.left = c.left, d.top = c.top, d.width = c.width, d.height = c.height;
    d.transparent = transparent;
    d.pixels.resize(size_t(c.width) * size_t(c.height));
    bool differs[kColors];
    for (int i = 0; i < kColors; ++i) differs[i] = !sameColor(page.palette, uint8_t(i), global, uint8_t(i));
    uint8_t* out = d.pixels.data();
    for (int32_t y = c.top; y < c.top + c.height; ++y) {
        size_t at = size_t(y) * size_t(page.width) + size_t(c.left);
        for (int32_t x = 0; x < c.width; ++x, ++at) {
            uint8_t index = page.pixels[at];
            if (transparent >= 0 && !c.changed[at]) {
                *out++ = uint8_t(transparent);
                continue;
            }
            d.ownTable |= differs[index];
            *out++ = index;
        }
    }
    return d;
}

// The lowest index that no changed pixel of the rectangle uses, or -1 when
// every one is used, or when no pixel of the rectangle is unchanged.
int freeIndex(const Picture& page, const Changes& c) {
    bool used[kColors] = {};
    bool anyUnchanged = false;
    for (int32_t y = c.top; y < c.top + c.height; ++y) {
        size_t at = size_t(y) * size_t(page.width) + size_t(c.left);
        for (int32_t x = 0; x < c.width; ++x, ++at) {
            if (c.changed[at]) used[page.pixels[at]] = true;
            else anyUnchanged = true;
        }
    }
    if (!anyUnchanged) return -1;
    for (int i = 0; i < kColors; ++i)
        if (!used[i]) return i;
    return -1;
}

}  // namespace

std::vector<GifFrameDraw> gifFrameDraws(const Picture& page, const Picture& previous,
                                        const Palette& global) {
    Changes c;
    if (previous.pixels.size() != page.pixels.size()) {
        c.changed.assign(page.pixels.size(), 1);
        c.width = int32_t(page.width), c.height = int32_t(page.height);
        return {drawRect(page, c, -1, global)};
    }
    c = findChanges(page, previous);
    if (c.width == 0) {
        // A page like the one before still takes a frame, so that frames and
        // pages count alike: one see-through pixel.
        GifFrameDraw d;
        d.width = d.height = 1;
        d.transparent = 0;
        d.pixels.assign(1, 0);
        return {d};
    }
    std::vector<GifFrameDraw> draws;
    draws.push_back(drawRect(page, c, -1, global));
    int transparent = freeIndex(page, c);
    if (transparent >= 0) draws.push_back(drawRect(page, c, transparent, global));
    return draws;
}

}  // namespace imageio
