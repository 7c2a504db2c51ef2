// page_walk.cpp -- ascending page loads with a progress line.
#include "pages/page_walk.h"

#include "pages/progress.h"
#include "pages/work_step.h"

namespace pages {

Error walkPages(flichost::FlicFile& file, int32_t first, int32_t last,
                const std::function<Error(int32_t page, flichost::Image& image)>& visit,
                const std::string& progressLabel) {
    Progress progress(progressLabel, last - first + 1);
    flichost::Image image;
    for (int32_t page = first; page <= last; ++page) {
        {
            // Not around visit: what it throws is said by its own steps.
            WorkStep step(file.path(), "loading page " + std::to_string(page));
            int32_t code = file.loadPage(page, &image);
            if (code != FLT_SUCCESS)
                return Error{file.path(), "page " + std::to_string(page) + ": " + flichost::resultText(code), "", code};
        }
        if (Error e = visit(page, image)) return e;
        progress.update(page - first + 1);
    }
    return Error();
}

}  // namespace pages
