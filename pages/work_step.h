// work_step.h -- what the tool is doing and to which file, kept for as long
// as it does it, so that a failure that cannot say so itself (memory running
// out) is reported with the file and the step.
#pragma once

#include <string>

namespace pages {

// A step of the calling thread's work; steps nest. One that an exception
// leaves is remembered (the innermost) for the report of the failure.
class WorkStep {
public:
    WorkStep(const std::string& file, const std::string& doing);
    ~WorkStep();
    WorkStep(const WorkStep&) = delete;
    WorkStep& operator=(const WorkStep&) = delete;

private:
    std::string file_, doing_;
    int exceptions_;
};

// The innermost step the last exception left on this thread.
struct FailedStep {
    bool known = false;
    std::string file, doing;
};
const FailedStep& failedStep();

}  // namespace pages
