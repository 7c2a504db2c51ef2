// fuzz_target.h -- what every fuzz target shares: a private work directory
// for the input copy and the edited files, and the end of each run, which
// aborts on any finding and on any kernel resource still held.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "fuzz/entry_drive.h"

namespace fuzztarget {

inline std::string& workDirPath() {
    static std::string path;
    return path;
}

inline void removeWorkDir() {
    const std::string& dir = workDirPath();
    if (dir.empty()) return;
    for (const char* name : {"input.flc", "delete.flc", "save.flc"}) std::remove((dir + "/" + name).c_str());
    rmdir(dir.c_str());
}

// Where the work directory goes: FLIC_FUZZ_DIR when set, else a file
// system in memory when there is one (every run writes and edits files),
// else TMPDIR or /tmp.
inline std::string workBase() {
    const char* chosen = std::getenv("FLIC_FUZZ_DIR");
    if (chosen && *chosen) return chosen;
    struct stat st;
    if (stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0) return "/dev/shm";
    const char* base = std::getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

// Made once per process, removed when it exits.
inline const std::string& workDir() {
    std::string& dir = workDirPath();
    if (dir.empty()) {
        std::string pattern = workBase() + "/flicfuzz-XXXXXX";
        if (!mkdtemp(&pattern[0])) {
            std::perror("mkdtemp");
            std::abort();
        }
        dir = pattern;
        std::atexit(removeWorkDir);
    }
    return dir;
}

// Every finding is a bug; so is anything the kernel still holds once the
// entry points have returned, palettes included: each goes with the last
// bitmap that carried it.
inline void finish(const entrydrive::Findings& f) {
    KrnCounters c = entrydrive::counters();
    bool held = c.openFiles != 0 || c.liveMem != 0 || c.liveBlocks != 0 || c.liveBitmaps != 0 || c.livePalettes != 0;
    if (f.clean() && !held) return;
    std::fprintf(stderr, "%s", f.text.c_str());
    if (held)
        std::fprintf(stderr, "kernel still holds: %d files, %d memory blocks, %d records, %d bitmaps, %d palettes\n",
                     c.openFiles, c.liveMem, c.liveBlocks, c.liveBitmaps, c.livePalettes);
    std::abort();
}

inline std::string writeInput(const uint8_t* data, size_t size) {
    std::string path = workDir() + "/input.flc";
    if (!entrydrive::writeBytes(path, data, size)) {
        std::perror(path.c_str());
        std::abort();
    }
    return path;
}

}  // namespace fuzztarget
