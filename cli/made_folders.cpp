// made_folders.cpp -- output folders made when missing, removed on failure.
#include "cli/made_folders.h"

#include <cerrno>

#include "cli/cli_common.h"

namespace fs = std::filesystem;

namespace cli {

// Makes missing output folders and removes them on destruction unless keep() cleared the list
// first. Each make() records folders before creating them, so a creation that fails halfway is
// undone too; a folder that is no longer empty stays, its error ignored.
MadeFolders::~MadeFolders() {
    std::error_code ec;
    for (const fs::path& p : made_) fs::remove(p, ec);
}

void MadeFolders::make(const std::string& folder) {
    std::error_code ec;
    // With only a present, a/b/c records a/b/c, then a/b, so children are removed before parents.
    // A dangling symlink counts as existing and is not recorded.
    for (fs::path p = fs::u8path(folder); !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path()) {
        made_.push_back(p);
        if (!p.has_parent_path() || p.parent_path() == p) break;
    }
    fs::create_directories(fs::u8path(folder), ec);
    if (ec) fail(folder, "cannot make the directory: " + ec.message(), 0);
    if (!fs::is_directory(fs::u8path(folder), ec)) fail(folder, "cannot make the directory: " + systemReason(ENOTDIR), 0);
}

void MadeFolders::makeFor(const std::string& name) {
    fs::path folder = fs::u8path(name).parent_path();
    if (!folder.empty()) make(folder.u8string());
}

}  // namespace cli
