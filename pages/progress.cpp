// progress.cpp -- the progress line.
#include "pages/progress.h"

#include <cstdio>

#include "filesafe/utf8_files.h"

namespace pages {

// Draws a progress line over itself on stderr. Label and terminal are checked once here, and the
// clock starts here too, so update can be called for every item and mostly returns early.
Progress::Progress(const std::string& label, int32_t total, const char* unit)
    : label_(label), total_(total), unit_(unit), enabled_(!label.empty() && filesafe::isTerminal(stderr)),
      start_(Clock::now()) {}

Progress::~Progress() {
    if (shown_) std::fprintf(stderr, "\r\033[K");
}

void Progress::update(int32_t done) {
    if (!enabled_) return;
    Clock::time_point now = Clock::now();
    // last_ means nothing until shown_ is set, hence the order of the test.
    if (now - start_ < std::chrono::seconds(1) || (shown_ && now - last_ < std::chrono::milliseconds(100))) return;
    std::fprintf(stderr, "\r%s: %s %d/%d", label_.c_str(), unit_, done, total_);
    std::fflush(stderr);
    shown_ = true;
    last_ = now;
}

void Progress::update(int32_t done, int32_t total) {
    total_ = total;
    update(done);
}

}  // namespace pages
