// safe_files.cpp -- filesafe's findings said as the tool says them.
#include "cli/safe_files.h"

#include <vector>

#include "cli/cli_common.h"

namespace cli {

// Wraps filesafe for the commands: locking, the temporary's path and its stream pass their result
// through must, so a caller goes on only with something usable. Clearing stale temporaries merely
// prints what was found, so a leftover that cannot be removed does not stop the command.
void lockForEdit(filesafe::EditLock& lock, const std::string& path, bool wait) {
    must(lock.lock(path, wait, [&path](const std::string& holder) {
        // Only the notice depends on the terminal; with stderr redirected the wait is the same but
        // silent.
        if (isTerminal(stderr))
            std::fprintf(stderr, "flic: %s is being edited by %s; waiting until it is done (--no-wait fails instead)\n",
                         path.c_str(), holder.c_str());
    }));
}

std::string tempPathOf(filesafe::OutputFile& file) {
    std::string path;
    must(file.tempPath(&path));
    return path;
}

FILE* streamOf(filesafe::OutputFile& file) {
    FILE* stream = nullptr;
    must(file.stream(&stream));
    return stream;
}

namespace {

// An empty list prints nothing. Any fate other than StillRuns and Removed falls to the last
// branch, the only one that prints stale.reason, so a new fate needs its own test.
void report(const std::vector<filesafe::StaleTemp>& found) {
    using Fate = filesafe::StaleTemp::Fate;
    for (const filesafe::StaleTemp& stale : found) {
        const char* path = stale.path.c_str();
        if (stale.fate == Fate::StillRuns)
            std::fprintf(stderr, "flic: note: %s is a temporary file of process %ld, which still runs; remove it if that is no flic\n",
                         path, stale.pid);
        else if (stale.fate == Fate::Removed)
            std::fprintf(stderr, "flic: removed %s, left by an interrupted run\n", path);
        else
            std::fprintf(stderr, "flic: note: %s was left by an interrupted run and cannot be removed: %s\n", path,
                         stale.reason.c_str());
    }
}

}  // namespace

void clearStaleTemps(const std::string& target) { report(filesafe::clearStaleTemps(target)); }

void clearStaleTemps(const std::string& dir, const std::string& namePrefix) {
    report(filesafe::clearStaleTemps(dir, namePrefix));
}

}  // namespace cli
