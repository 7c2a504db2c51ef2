// private_dir.h -- a directory of this process's own beside an output,
// ".NAME.flic-PID-RANDOM", readable and writable by its owner only, on the
// output's file system. Temporary outputs are made inside it and renamed out
// of it, so nobody else can replace them with links between their creation
// and the rename; on POSIX every name inside it is reached through the
// directory held open, so even a rename of the directory itself redirects
// nothing.
#pragma once

#include <string>

#include "filesafe/error.h"

namespace filesafe {

struct CleanupEntry;

class PrivateDir {
public:
    PrivateDir() = default;
    // Makes it in dir, named after base (the output's file name); a failure
    // names subject.
    Error open(const std::string& dir, const std::string& base, const std::string& subject);
    ~PrivateDir();  // removes the directory, if made; entries still in it keep it
    PrivateDir(const PrivateDir&) = delete;
    PrivateDir& operator=(const PrivateDir&) = delete;

    // The directory's path, for messages and the signal handler.
    const std::string& path() const { return path_; }
    // The path by which another opener (the module) reaches entry.
    std::string pathOf(const std::string& entry) const;
    // A new file, created exclusively: a descriptor, or -1 with errno set.
    int create(const std::string& entry);
    // Renames entry over target (replace) or to target only when no file
    // has that name; 0 or the errno (EEXIST: target exists).
    int moveOut(const std::string& entry, const std::string& target, bool replace);
    // Renames target into the directory as entry: 0 or the errno.
    int moveIn(const std::string& target, const std::string& entry);
    // Removes entry: 0 or the errno.
    int remove(const std::string& entry);

private:
    std::string path_;
    int fd_ = -1;           // POSIX: the directory, held open
    std::string viaFd_;     // "/proc/self/fd/N" when that names it, else empty
    CleanupEntry* cleanup_ = nullptr;
};

// A directory a killed run left (a PrivateDir): removes it with the files in
// it. 0 or the errno.
int removeLeftDirectory(const std::string& path);

// Whether name is one of our temporaries (a PrivateDir, or a file as older
// versions made them); then the file it stood for and the process that made
// it.
bool parseTempName(const std::string& name, std::string* original, long* pid);
int currentProcess();
// Whether process pid still runs (or may: it is not ours to ask).
bool processRuns(long pid);

}  // namespace filesafe
