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
    bool resize = false;  // images may differ in size from the first, which they are scaled to
    int32_t width = 0, height = 0;  // when not 0, every page is scaled to this size
};

// The pages of a new FLC through writer: the first image page 1, the
// others after it (resized to page 1's size), the images read and made
// into pages on worker threads, a few in flight (see poolFrames), and
// written in order. Indexed images keep their own palettes unless one is
// given, and are written as they are read; from the first RGB or grey image
// on, a shared palette is made in a pass over the rest, which are read
// again to be mapped to it. So each image is read at most twice, and once
// when all are indexed; sizes are checked as they are read. Failures name
// out. Returns the number of pages.
int32_t saveFrames(imageio::FrameSource& frames, FlcWriter& writer, const std::string& out, const SaveFramesOptions& how);

}  // namespace cli
