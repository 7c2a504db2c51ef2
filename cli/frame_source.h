// frame_source.h -- the images an animation is made from, read one at a
// time, and again from the first when asked: PNG files, or the composited
// frames of a GIF.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/png_io.h"

namespace cli {

struct Frame {
    PngImage image;
    std::string name;  // for messages: the file, or the GIF and the frame
};

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // The next image; false after the last. Failures end the command.
    virtual bool next(Frame* frame) = 0;
    // Back to the first image.
    virtual void rewind() = 0;
    // The number of images, known before reading them.
    virtual int32_t count() const = 0;
    // True when every image is known to be indexed without reading it.
    virtual bool allIndexed() const = 0;
    // The delay of each image read since the last rewind, in 1/100 s;
    // empty for images that have none.
    virtual const std::vector<uint16_t>& delaysCs() const = 0;
};

// PNG files, in the order given, whose headers checkImageSizes read;
// allIndexed is what it found.
std::unique_ptr<FrameSource> pngFrames(const std::vector<std::string>& paths, bool allIndexed);
// The frames of the GIF at path, opened and counted now; the size is its
// screen's.
std::unique_ptr<FrameSource> gifFrames(const std::string& path, uint32_t* width, uint32_t* height);

}  // namespace cli
