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

// Where pages come from: the file's name for messages, its facts, and a
// load of one page into an image (a result code of flt_result.h). The host's
// FlicFile is one; the tool's reader over the C library another.
struct PageSource {
    std::string path;
    flichost::FileInfo info;
    std::function<int32_t(int32_t page, flichost::Image* image)> load;
};
PageSource sourceOf(flichost::FlicFile& file);

// Loads pages first..last of an opened file and hands each to visit. A page
// that fails to load, or that visit fails on, ends the walk with its error.
// With a progress label, a progress line is kept on stderr when it is a
// terminal and the walk takes more than a moment. visit may keep the page by
// swapping the image for another one, whose storage the next load reuses.
using PageVisit = std::function<Error(int32_t page, flichost::Image& image)>;
Error walkPages(const PageSource& source, int32_t first, int32_t last, const PageVisit& visit,
                const std::string& progressLabel = std::string());
Error walkPages(flichost::FlicFile& file, int32_t first, int32_t last, const PageVisit& visit,
                const std::string& progressLabel = std::string());

}  // namespace pages
