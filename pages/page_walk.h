// page_walk.h -- loading a range of pages in ascending order, so that the
// module decodes each frame once, with an optional progress line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "filesafe/error.h"
#include "host/flic_host.h"

namespace pages {

using filesafe::Error;

// Loads pages first..last of an opened file and hands each to visit. A page
// that fails to load, or that visit fails on, ends the walk with its error.
// With a progress label, a progress line is kept on stderr when it is a
// terminal and the walk takes more than a moment. visit may keep the page by
// swapping the image for another one, whose storage the next load reuses.
Error walkPages(flichost::FlicFile& file, int32_t first, int32_t last,
                const std::function<Error(int32_t page, flichost::Image& image)>& visit,
                const std::string& progressLabel = std::string());

}  // namespace pages
