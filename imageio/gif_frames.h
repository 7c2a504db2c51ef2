// gif_frames.h -- the frames of a GIF as a viewer shows them (giflib): each
// image drawn over the canvas left by the ones before, with its transparent
// index, its local colour table and its disposal method, one composited
// frame per image, read one at a time.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "imageio/picture.h"

struct GifFileType;
struct ColorMapObject;

namespace imageio {

class GifFrames {
public:
    // A colour table as packed RGB per entry; entries past the table's end
    // hold kNoColor, which no pixel's colour equals.
    using Table = std::array<uint32_t, 256>;
    static constexpr uint32_t kNoColor = 0xFFFFFFFFu;

    GifFrames() = default;
    // Opens path and reads its screen. The canvas is allocated at the first
    // frame, where a screen too large to hold is refused, so the size can be
    // checked against an output first. Errors name the file.
    Error open(const std::string& path);
    ~GifFrames();
    GifFrames(const GifFrames&) = delete;
    GifFrames& operator=(const GifFrames&) = delete;

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    // The next composited frame and its delay in 1/100 s; *got false after
    // the last. A frame whose every pixel shows its entry of the frame's
    // colour table comes indexed, with that table; any other comes as RGBA.
    Error next(Picture* frame, uint16_t* delayCs, bool* got);

private:
    struct Control {
        int disposal = 0;
        int transparent = -1;
        uint16_t delayCs = 0;
    };
    Error readFailure() const;
    Error startCanvas();
    Error readExtension(Control* control);
    Error readImage(Control* control, Picture* frame, uint16_t* delayCs);
    Error drawImage(const Control& control, const Table& table);
    void paintRow(uint32_t y, const uint8_t* line, const Table& table, int transparent);
    void compose(const ColorMapObject* map, const Table& table, Picture* frame);
    void fillBackground(uint32_t left, uint32_t top, uint32_t width, uint32_t height);

    std::string path_;
    GifFileType* gif_ = nullptr;
    uint32_t width_ = 0, height_ = 0;
    int32_t imagesRead_ = 0;
    uint8_t backgroundIndex_ = 0;
    uint32_t backgroundColor_ = 0;  // packed RGB
    // The canvas: the index each pixel was drawn with, and its colour.
    std::vector<uint8_t> index_;
    std::vector<uint32_t> color_;
    // When matched_, every pixel's colour is matches_'s entry at its index,
    // and a frame over the same table is its indices as they stand: most
    // frames skip the check of every pixel.
    bool matched_ = false;
    Table matches_{};
};

// The number of images in the GIF at path, found by skipping their data
// undecoded, so that limits are checked before any work. A GIF that ends
// where a record would start, after whole images, has lost only its
// trailer: those images count, and *cut says so.
Error countGifImages(const std::string& path, int32_t* images, bool* cut);

}  // namespace imageio
