// error.h -- what a failed step of the tool's libraries (filesafe/, imageio/,
// pages/) returns instead of ending the process: the file it concerns, what
// failed, the system's reason when a system call failed, and the result code
// a report names. The tool turns it into its failure line.
#pragma once

#include <cstdint>
#include <string>

namespace filesafe {

struct Error {
    std::string subject;  // the file (or "standard output") it concerns
    std::string what;     // empty: nothing failed
    std::string reason;   // the system's text ("No such file or directory"), or empty
    int32_t code = 0;     // a result code of flic/flt_result.h or the host; 0: none

    explicit operator bool() const { return !what.empty(); }
    // what, then ": " and the reason when there is one.
    std::string text() const { return reason.empty() ? what : what + ": " + reason; }
};

// The system's text for an error number.
std::string systemReason(int error);

// A failure of subject; osError, when not 0, gives the reason.
Error failure(const std::string& subject, const std::string& what, int osError = 0, int32_t code = 0);

}  // namespace filesafe
