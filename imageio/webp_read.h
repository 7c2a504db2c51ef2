// webp_read.h -- the frames of a WebP (libwebp's demux): an animation's
// frames as its player composites them, or a still image as one frame, all
// as 8-bit RGBA.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imageio/frame_source.h"

namespace imageio {

// The WebP at path, read and counted now, into *source; the size is its
// canvas's. Each frame's delay is its duration in milliseconds. A build
// without libwebp says it has none.
Error webpFrames(const std::string& path, std::unique_ptr<FrameSource>* source, uint32_t* width, uint32_t* height);

}  // namespace imageio
