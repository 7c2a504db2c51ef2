// gif_frames.h -- the frames of a GIF as a viewer shows them (giflib): each
// image drawn over the canvas left by the ones before, with its transparent
// index, its local colour table and its disposal method, one composited
// frame per image, read one at a time. The images' data is read a few
// images ahead and decoded on threads of their own (gif_decoders.h).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "imageio/picture.h"

struct GifFileType;

namespace imageio {

class GifDecoders;

class GifFrames {
public:
    // A colour table as packed RGB per entry; entries past the table's end
    // hold kNoColor, which no pixel's colour equals.
    using Table = std::array<uint32_t, 256>;
    static constexpr uint32_t kNoColor = 0xFFFFFFFFu;

    // decoders: the threads that decode images ahead of the one composited
    // (at most kMaxDecoders); 0 decodes each image when it is composited.
    explicit GifFrames(int decoders = 0);
    static constexpr int kMaxDecoders = 8;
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
    struct Pending;  // an image read ahead: its control, colours and data
    Error readFailure() const;  // the reader's error
    Error readFailure(int gifError) const;
    Error startCanvas();
    Error readExtension(Control* control);
    void readAhead();
    Error readNextImage(Pending* image, bool* got);
    Error readImageData(Pending* image);
    Error showImage(Pending* image, Picture* frame, uint16_t* delayCs);
    void drawImage(const Pending& image);
    void paintRow(uint32_t y, uint32_t left, const uint8_t* line, uint32_t count, const Table& table, int transparent);
    void compose(const Pending& image, Picture* frame);
    void fillBackground(uint32_t left, uint32_t top, uint32_t width, uint32_t height);

    std::string path_;
    GifFileType* gif_ = nullptr;
    uint32_t width_ = 0, height_ = 0;
    int32_t imagesRead_ = 0;  // read ahead, that is
    // The images read ahead, in order, and what ended the reading: the
    // trailer, the end of the file after whole images, or an error, given
    // once the images before it are.
    std::deque<std::unique_ptr<Pending>> ahead_;
    uint64_t aheadBytes_ = 0;
    bool readEnded_ = false;
    Error readError_;
    int decoderThreads_ = 0;
    std::unique_ptr<GifDecoders> decoders_;  // after ahead_: stopped before its images are freed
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
