// frame_pattern.h -- numbered file names as FFmpeg writes image sequences:
// "frames/%04d.png" names frames/0001.png, frames/0002.png and on.
#pragma once

#include <string>
#include <vector>

#include "filesafe/error.h"

namespace imageio {

struct FramePattern {
    std::string prefix, suffix;
    int width = 0;  // digits, zero-padded; 0 for none
    std::string name(int n) const;
};

// True when text holds a "%" that is no "%%" (a literal "%"). A pattern
// holds one "%d" or "%0Nd" and no other "%": anything else is an error,
// which says what is wrong.
bool isFramePattern(const std::string& text);
filesafe::Error parseFramePattern(const std::string& text, FramePattern* pattern);

// The files of an existing sequence: the first of numbers 0 to 4 that
// exists, and every one after it up to the first missing number.
std::vector<std::string> listFrames(const FramePattern& pattern);

}  // namespace imageio
