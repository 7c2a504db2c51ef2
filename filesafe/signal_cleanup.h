// signal_cleanup.h -- files removed when the tool is ended by SIGINT, SIGTERM
// or SIGHUP (Ctrl-C, kill, a closed terminal), so an interrupted command
// leaves no temporary file behind. Usable from several threads.
#pragma once

#include <string>

namespace filesafe {

// Installs the handlers; main calls it once, first. After removing the files
// the handler ends the process by the same signal. SIGXFSZ is ignored.
void installSignalCleanup();

struct CleanupEntry;
// Adds path to the files removed on a signal (an empty directory, with
// directory); the entry stays valid until the process ends. Entries are
// removed newest first, so a directory's files go before it. Blocks the
// signals for the moment it takes.
CleanupEntry* addCleanup(const std::string& path, bool directory = false);
// Takes the entry's file off the list (it was renamed or removed).
void dropCleanup(CleanupEntry* entry);

// Holds the cleanup signals back while alive: a file created inside the
// scope is on the list before a signal can find it missing.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    bool held_ = false;
};

}  // namespace filesafe
