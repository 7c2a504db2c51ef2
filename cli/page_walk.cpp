// page_walk.cpp -- ascending page loads with a progress line.
#include "cli/page_walk.h"

#include "cli/cli_common.h"
#include "cli/progress.h"
#include "cli/work_step.h"

namespace cli {

void walkPages(flichost::FlicFile& file, int32_t first, int32_t last,
               const std::function<void(int32_t page, flichost::Image& image)>& visit,
               const std::string& progressLabel) {
    Progress progress(progressLabel, last - first + 1);
    flichost::Image image;
    for (int32_t page = first; page <= last; ++page) {
        {
            // Not around visit: what it throws is said by its own steps.
            WorkStep step(file.path(), "loading page " + std::to_string(page));
            check(file.loadPage(page, &image), file.path(), "page " + std::to_string(page));
        }
        visit(page, image);
        progress.update(page - first + 1);
    }
}

}  // namespace cli
