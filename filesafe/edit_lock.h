// edit_lock.h -- edits of one file run one at a time: an exclusive advisory
// lock, held from an edit's first look at the file until its result has
// replaced it, so two edits at once cannot each copy the old file and the
// later rename lose the earlier edit. Readers take no lock: they see the old
// file or the new one.
#pragma once

#include <functional>
#include <string>

#include "filesafe/error.h"

namespace filesafe {

class EditLock {
public:
    EditLock() = default;
    // Locks the file at path (a symbolic link followed). While another edit
    // holds it, waits, calling onWait with the holder ("process N") first,
    // or, unless wait, fails with "is being edited by process N". A file
    // that cannot be opened is left to the edit's own checks to report.
    Error lock(const std::string& path, bool wait, const std::function<void(const std::string& holder)>& onWait);
    ~EditLock();
    EditLock(const EditLock&) = delete;
    EditLock& operator=(const EditLock&) = delete;

private:
#if defined(_WIN32)
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

}  // namespace filesafe
