// prefetch.h -- a frame source read ahead on a thread of its own, so that
// decoding the next frames (a GIF's, a WebP's) runs while the caller makes
// a page of this one.
#pragma once

#include <memory>

#include "imageio/frame_source.h"

namespace imageio {

// source, its next frames decoded ahead (a few at most in memory). Rewinds
// and skips wait for the thread; errors come with the frame they stopped.
std::unique_ptr<FrameSource> prefetched(std::unique_ptr<FrameSource> source);

}  // namespace imageio
