// page_walk.cpp -- ascending page loads with a progress line.
#include "cli/page_walk.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "cli/cli_common.h"

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;

// Shows "label: page N/M" once the walk has run for a second, refreshed at
// most ten times a second; cleared at the end.
class Progress {
public:
    Progress(const std::string& label, int32_t total)
        : label_(label), total_(total), enabled_(!label.empty() && isatty(STDERR_FILENO)), start_(Clock::now()) {}
    ~Progress() {
        if (shown_) std::fprintf(stderr, "\r\033[K");
    }
    void update(int32_t done) {
        if (!enabled_) return;
        Clock::time_point now = Clock::now();
        if (now - start_ < std::chrono::seconds(1) || (shown_ && now - last_ < std::chrono::milliseconds(100))) return;
        std::fprintf(stderr, "\r%s: page %d/%d", label_.c_str(), done, total_);
        std::fflush(stderr);
        shown_ = true;
        last_ = now;
    }

private:
    std::string label_;
    int32_t total_;
    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_, last_;
};

}  // namespace

void walkPages(flichost::FlicFile& file, int32_t first, int32_t last,
               const std::function<void(int32_t page, const flichost::Image& image)>& visit,
               const std::string& progressLabel) {
    Progress progress(progressLabel, last - first + 1);
    flichost::Image image;
    for (int32_t page = first; page <= last; ++page) {
        check(file.loadPage(page, &image), file.path(), "page " + std::to_string(page));
        visit(page, image);
        progress.update(page - first + 1);
    }
}

}  // namespace cli
