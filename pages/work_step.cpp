// work_step.cpp -- the step an exception left, seen from its destructor.
#include "pages/work_step.h"

#include <exception>

namespace pages {

namespace {

thread_local FailedStep tFailed;

}  // namespace

WorkStep::WorkStep(const std::string& file, const std::string& doing)
    : file_(file), doing_(doing), exceptions_(std::uncaught_exceptions()) {
    tFailed.known = false;
}

WorkStep::~WorkStep() {
    // Left by an exception: the first step unwound is the innermost.
    if (std::uncaught_exceptions() > exceptions_ && !tFailed.known) {
        tFailed.known = true;
        tFailed.file.swap(file_);
        tFailed.doing.swap(doing_);
    }
}

const FailedStep& failedStep() { return tFailed; }

}  // namespace pages
