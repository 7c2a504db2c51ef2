// frame_source.h -- the images an animation is made from, read one at a
// time, and again from the first when asked: PNG files, or the composited
// frames of a GIF.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imageio/picture.h"

namespace imageio {

struct Frame {
    Picture image;
    std::string name;  // for messages: the file, or the GIF and the frame
};

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // The next image; *got false after the last.
    virtual Error next(Frame* frame, bool* got) = 0;
    // Back to the first image.
    virtual Error rewind() = 0;
    // The number of images, known before reading them.
    virtual int32_t count() const = 0;
    // True when every image is known to be indexed without reading it.
    virtual bool allIndexed() const = 0;
    // The delay of each image read since the last rewind, in 1/100 s;
    // empty for images that have none.
    virtual const std::vector<uint16_t>& delaysCs() const = 0;
    // Sources whose images can be read in any order, on any thread and
    // several at once, without next(): read(index) gives image index (from 0
    // to count() - 1).
    virtual bool readsAnyImage() const { return false; }
    virtual Error read(int32_t index, Frame* frame) const;
};

// PNG files, in the order given, whose headers were read before; allIndexed
// is what they said.
std::unique_ptr<FrameSource> pngFrames(const std::vector<std::string>& paths, bool allIndexed);

// The frames of a GIF, opened and counted now, into *source; the size is
// its screen's. *cut tells that the GIF lost its trailer (see
// countGifImages).
Error gifFrames(const std::string& path, std::unique_ptr<FrameSource>* source, uint32_t* width, uint32_t* height,
                bool* cut);

}  // namespace imageio
