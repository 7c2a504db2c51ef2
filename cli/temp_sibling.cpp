// temp_sibling.cpp -- edit a copy, rename it over the original.
#include "cli/temp_sibling.h"

#include <unistd.h>

#include <filesystem>

#include "cli/cli_common.h"

namespace fs = std::filesystem;

namespace cli {

// Names are UTF-8, as the kernel takes them (u8path: also on Windows).
TempSibling::TempSibling(const std::string& target, bool copyTarget) : target_(target) {
    std::error_code ec;
    // Through a symbolic link, the file it names is the one replaced.
    if (fs::is_symlink(fs::symlink_status(fs::u8path(target), ec))) {
        target_ = fs::canonical(fs::u8path(target), ec).u8string();
        if (ec) fail(target, "cannot follow the link: " + ec.message(), 0);
    }
    fs::path t = fs::u8path(target_);
    std::string stem = (t.parent_path() / fs::u8path("." + t.filename().u8string())).u8string();
    for (int i = 0; i < 1000 && path_.empty(); ++i) {
        std::string candidate = stem + ".flic-" + std::to_string(getpid()) + "-" + std::to_string(i);
        if (!fs::exists(fs::symlink_status(fs::u8path(candidate), ec))) path_ = candidate;
    }
    if (path_.empty()) fail(target, "cannot find a free temporary name beside it", 0);
    if (copyTarget && !fs::copy_file(fs::u8path(target_), fs::u8path(path_), fs::copy_options::none, ec)) {
        path_.clear();
        fail(target, "cannot copy it for editing: " + ec.message(), 0);
    }
}

TempSibling::~TempSibling() {
    if (committed_ || path_.empty()) return;
    std::error_code ec;
    fs::remove(fs::u8path(path_), ec);
}

void TempSibling::commit() {
    std::error_code ec;
    fs::rename(fs::u8path(path_), fs::u8path(target_), ec);
    if (ec) fail(target_, "cannot replace it: " + ec.message(), 0);
    committed_ = true;
}

}  // namespace cli
