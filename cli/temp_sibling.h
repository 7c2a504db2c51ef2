// temp_sibling.h -- a file's edits made on a copy beside it, which replaces
// the file only when all of them succeeded; a failed edit leaves the file
// as it was.
#pragma once

#include <string>

namespace cli {

class TempSibling {
public:
    // A fresh name in target's directory; with copyTarget, a copy of target
    // (which must exist) is made under it. Failures end the command.
    TempSibling(const std::string& target, bool copyTarget);
    ~TempSibling();  // removes the copy unless committed
    TempSibling(const TempSibling&) = delete;
    TempSibling& operator=(const TempSibling&) = delete;

    const std::string& path() const { return path_; }
    // Renames the copy over the target.
    void commit();

private:
    std::string target_;
    std::string path_;
    bool committed_ = false;
};

}  // namespace cli
