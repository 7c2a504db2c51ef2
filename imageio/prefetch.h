// prefetch.h -- a frame source read ahead on a thread of its own, so that
// decoding the next frames (a GIF's, a WebP's) runs while the caller makes
// a page of this one.
#pragma once

#include <memory>

#include "imageio/frame_source.h"

namespace imageio {

// source, its next frames decoded ahead (a few at most in memory). A rewind
// waits for the thread; an error, or an exception the source threw, comes
// where the source gave it, and ends the reading ahead.
std::unique_ptr<FrameSource> prefetched(std::unique_ptr<FrameSource> source);

}  // namespace imageio
