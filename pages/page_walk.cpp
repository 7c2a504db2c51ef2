// page_walk.cpp -- ascending page loads with a progress line.
#include "pages/page_walk.h"

#include "pages/progress.h"
#include "pages/work_step.h"

namespace pages {

// Walks a page range in ascending order through a PageSource, handing each loaded image to visit
// and stopping at the first error. The source made here copies the path and info but holds file by
// reference, so file must outlive it and its copies.
PageSource sourceOf(flichost::FlicFile& file) {
    return PageSource{file.path(), file.info(),
                      [&file](int32_t page, flichost::Image* image) { return file.loadPage(page, image); }};
}

Error walkPages(const PageSource& source, int32_t first, int32_t last, const PageVisit& visit,
                const std::string& progressLabel) {
    Progress progress(progressLabel, last - first + 1);
    flichost::Image image;
    // When last is below first, nothing loads and the walk succeeds.
    for (int32_t page = first; page <= last; ++page) {
        {
            // Not around visit: what it throws is said by its own steps.
            WorkStep step(source.path, "loading page " + std::to_string(page));
            int32_t code = source.load(page, &image);
            if (code != FLT_SUCCESS)
                return Error{source.path, "page " + std::to_string(page) + ": " + flichost::resultText(code), "", code};
        }
        if (Error e = visit(page, image)) return e;
        // Counts pages visited, not page numbers: in a walk from 3, page 5 reports 3.
        progress.update(page - first + 1);
    }
    return Error();
}

Error walkPages(flichost::FlicFile& file, int32_t first, int32_t last, const PageVisit& visit,
                const std::string& progressLabel) {
    return walkPages(sourceOf(file), first, last, visit, progressLabel);
}

}  // namespace pages
