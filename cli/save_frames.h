// save_frames.h -- images saved as the pages of a new FLC, with the palette
// chosen on the command line: one palette shared by every RGB or grey image
// (the default), each image's own (--palette per-page), or the palette of a
// given image (--palette FILE.png).
#pragma once

#include <string>

#include "cli/cli_common.h"
#include "cli/flc_writer.h"
#include "imageio/frame_source.h"

namespace cli {

enum class PaletteMode { Shared, PerPage, Given };

struct PaletteChoice {
    PaletteMode mode = PaletteMode::Shared;
    std::string path;  // Given: the image whose palette is used
    bool dither = false;
};

// For parseArgs' options with values and its flags.
extern const char* const kPaletteOption;
extern const char* const kDitherFlag;
// --palette and --dither of parsed.
PaletteChoice parsePaletteChoice(const std::string& command, const ParsedArgs& parsed);

// How saveFrames goes about it.
struct SaveFramesOptions {
    bool stamp = true;   // page 1 gets a postage stamp
    bool quiet = false;  // no progress, no notes of resized images
    std::string progressLabel;
    PaletteChoice palette;
};

// The pages of a new FLC through writer: the first image page 1, the
// others after it (resized to page 1's size). Memory holds a few images at
// a time (see poolFrames): a shared palette is made in a first pass over the
// images, which are read again to be mapped to it.
// Indexed images keep their own palettes unless one is given. Failures name
// out. Returns the number of pages.
int32_t saveFrames(imageio::FrameSource& frames, FlcWriter& writer, const std::string& out, const SaveFramesOptions& how);

}  // namespace cli
