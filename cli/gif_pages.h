// gif_pages.h -- the pages of an opened FLIC file as an animated GIF, each
// frame drawing what changed since the page before.
#pragma once

#include <cstdint>
#include <string>

#include "filesafe/file_identity.h"
#include "host/flic_host.h"
#include "pages/page_walk.h"

namespace cli {

struct GifRequest {
    int32_t first = 1, last = 1;         // the pages, within the file
    int64_t delayMs = -1;                // every frame's delay; -1: the file's
    uint32_t fileDelayMs = 0;            // the file's delay; 0 when its speed is 0
    const char* delayOption = "--delay"; // named when the file's speed is 0
    bool quiet = false;
    uint32_t plays = 0;                  // times the animation plays; 0: for ever
    bool force = false;                  // may replace a file that appears meanwhile
    const filesafe::InputWatch* input = nullptr;  // checked once the last page is read
};

// Writes the pages to out ("-": standard output) under a temporary name,
// renamed into place once complete. Delays are the file's rounded to the
// nearest 1/100 s, never below 2; a file of speed 0 shows 100 ms a frame,
// said on stderr. Failures end the command.
void writeGif(const pages::PageSource& file, const std::string& out, const GifRequest& how);

}  // namespace cli
