// frame_source.h -- the images an animation is made from, read one at a
// time, and again from the first when asked: image files (PNG, JPEG), or
// the composited frames of an animation (GIF, WebP).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imageio/picture.h"

namespace imageio {

struct Frame {
    Picture image;
    std::string name;  // for messages: the file, or the animation and the frame
};

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // The next image; *got false after the last.
    virtual Error next(Frame* frame, bool* got) = 0;
    // Passes over the next count images; files are not opened.
    virtual Error skip(int32_t count);
    // Back to the first image.
    virtual Error rewind() = 0;
    // The number of images, known before reading them.
    virtual int32_t count() const = 0;
    // The delay of each image read since the last rewind, in milliseconds;
    // empty for images that have none.
    virtual const std::vector<uint32_t>& delaysMs() const = 0;
    // Sources whose images can be read in any order, on any thread and
    // several at once, without next(): read(index) gives image index (from 0
    // to count() - 1).
    virtual bool readsAnyImage() const { return false; }
    virtual Error read(int32_t index, Frame* frame) const;
};

// Image files (PNG or JPEG, told by their first bytes), in the order given.
std::unique_ptr<FrameSource> imageFiles(const std::vector<std::string>& paths);

// The frames of a GIF, opened and counted now, into *source; the size is
// its screen's. *cut tells that the GIF lost its trailer (see
// countGifImages). decoders: threads that decode images ahead (GifFrames).
Error gifFrames(const std::string& path, std::unique_ptr<FrameSource>* source, uint32_t* width, uint32_t* height,
                bool* cut, int decoders);

// Images first to last (from 1) of source; the others are passed over.
std::unique_ptr<FrameSource> someFrames(std::unique_ptr<FrameSource> source, int32_t first, int32_t last);

}  // namespace imageio
