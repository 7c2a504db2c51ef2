// internal.h -- what the library's pieces share: the codec's results as
// the library's codes, and the private temporaries a writer puts in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libflic/flic.h"

namespace libflic {

// The code of the library for a result of the codec or the kernel.
int codeOf(int32_t result);

// Removes the file at path (UTF-8), if it is there.
void removePath(const std::string& path);

// A file written in a private directory (mode 0700) beside its target and
// renamed over it at the end; whatever is still there when it goes is
// removed, the directory with it.
class Temporary {
public:
    Temporary() = default;
    ~Temporary();
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    // Makes the directory beside target: FLIC_OK or FLIC_E_OPEN.
    int create(const char* target);
    // The path (UTF-8) of the file `name` in the directory, which is
    // removed with it unless committed.
    std::string path(const char* name);
    // Gives the file `name` the target's permissions, and its owner and
    // group where the system allows: FLIC_OK or FLIC_E_OPEN (no target).
    int keepAccess(const char* name);
    // Renames the file `name` over the target, replacing it: FLIC_OK or FLIC_E_WRITE.
    int commit(const char* name);

private:
    void removeAll();
    std::string target_;
    std::string directory_;
    std::vector<std::string> names_;
};

}  // namespace libflic
