// flic_frames.h -- the pages of a FLIC file as a frame source: indexed
// pictures with their 256 colours, for a convert that makes new pages of
// them (some pages, or scaled ones).
#pragma once

#include <memory>
#include <string>

#include "imageio/frame_source.h"

namespace cli {

// The FLIC file at path, opened now; failures end the command.
std::unique_ptr<imageio::FrameSource> flicFrames(const std::string& path);

}  // namespace cli
