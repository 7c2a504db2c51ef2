// file_identity.h -- which file a path names and when it last changed, as
// the system tells it, so that a command reading an input page by page can
// tell that another process replaced or rewrote it meanwhile.
#pragma once

#include <cstdint>
#include <string>

#include "filesafe/error.h"

namespace filesafe {

// POSIX: device and inode, size, modification and status-change times in
// nanoseconds. Windows: volume serial, file index, size, last write time.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t file = 0;
    uint64_t size = 0;
    int64_t modified = 0;
    int64_t statusChanged = 0;
};
bool operator==(const FileIdentity& a, const FileIdentity& b);
inline bool operator!=(const FileIdentity& a, const FileIdentity& b) { return !(a == b); }

// The identity of the file at path now; false with errno set when the
// system cannot say.
bool readFileIdentity(const std::string& path, FileIdentity* identity);

// An input as it was when a command began to read it. checkUnchanged fails,
// to be said before anything is written, when the path names another file
// now or the file has changed.
class InputWatch {
public:
    Error start(const std::string& path);
    Error checkUnchanged() const;

private:
    std::string path_;
    FileIdentity start_;
};

}  // namespace filesafe
