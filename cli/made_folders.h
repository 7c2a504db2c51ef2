// made_folders.h -- output folders made when missing, and removed again
// (each while it is empty) when the command fails before it keeps them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace cli {

class MadeFolders {
public:
    MadeFolders() = default;
    MadeFolders(const MadeFolders&) = delete;
    MadeFolders& operator=(const MadeFolders&) = delete;
    ~MadeFolders();

    // folder and the folders above it that do not exist, made now; a
    // failure ends the command.
    void make(const std::string& folder);
    // The folder a file named name goes in (nothing for a bare name).
    void makeFor(const std::string& name);
    // The folders made stay.
    void keep() { made_.clear(); }

private:
    std::vector<std::filesystem::path> made_;  // deepest first
};

}  // namespace cli
