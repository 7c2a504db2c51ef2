// edit_lock.cpp -- the edit lock. On POSIX it is flock on the edited file
// itself, taken again when the name has come to name another file (an edit
// renamed its result over it while we waited), so it needs no file of its
// own; its holder is read from /proc/locks. On Windows, where a file held
// open cannot be renamed over, it is LockFileEx on ".NAME.flic-lock" beside
// the file, which the holder's process number is written into and which goes
// when its last user closes it.
#include "filesafe/edit_lock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "filesafe/private_dir.h"
#include "filesafe/utf8_files.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace filesafe {

namespace {

std::string followed(const std::string& path) {
    std::error_code ec;
    std::string real = followLink(path, ec);
    return ec ? path : real;
}

std::string holderText(long pid) { return pid > 0 ? "process " + std::to_string(pid) : "another process"; }

using WaitNote = std::function<void(const std::string& holder)>;

// Before waiting: fails without wait, else tells onWait.
Error busy(const std::string& path, long holder, bool wait, const WaitNote& onWait) {
    if (!wait) return failure(path, "is being edited by " + holderText(holder));
    if (onWait) onWait(holderText(holder));
    return Error();
}

#if !defined(_WIN32)

// The process holding the flock on the file of st, from /proc/locks
// ("1: FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF"); 0 when not found.
long flockHolder(const struct stat& st) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        long pid = 0;
        unsigned major = 0, minor = 0;
        unsigned long inode = 0;
        char kind[16] = "";
        if (std::sscanf(line.c_str(), "%*d: FLOCK %*s %15s %ld %x:%x:%lu", kind, &pid, &major, &minor, &inode) != 5)
            continue;
        if (major == major(st.st_dev) && minor == minor(st.st_dev) && inode == st.st_ino) return pid;
    }
    return 0;
}

bool sameFile(int fd, const std::string& path) {
    struct stat held, named;
    return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

#else

// The lock is on a byte past any process number written at the start.
const DWORD kLockOffsetHigh = 1;
const int kOpenAttempts = 500;
const DWORD kOpenRetryMs = 10;

std::string lockPath(const std::string& real) {
    fs::path p = fs::u8path(real);
    return (p.parent_path() / fs::u8path("." + p.filename().u8string() + ".flic-lock")).u8string();
}

// The lock file, shared by every edit of the file; null when it cannot be
// had. A file whose last user is closing it refuses opens for a moment.
HANDLE openLockFile(const std::string& path) {
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        HANDLE h = CreateFileW(fs::u8path(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        if (GetLastError() != ERROR_ACCESS_DENIED) break;
        // Denied with no such file: a directory we may not write to, not a
        // lock file on its way out.
        if (GetFileAttributesW(fs::u8path(path).c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND)
            break;
        Sleep(kOpenRetryMs);
    }
    return nullptr;
}

bool lockFile(HANDLE h, DWORD flags) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | flags, 0, 1, 0, &at) != 0;
}

long writtenHolder(HANDLE h) {
    char text[16] = "";
    DWORD got = 0;
    OVERLAPPED at{};
    if (!ReadFile(h, text, sizeof text - 1, &got, &at)) return 0;
    text[got] = '\0';
    return std::atol(text);
}

// Of a fixed width, so it covers the number an earlier holder wrote.
void writeHolder(HANDLE h) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d", currentProcess());
    DWORD put = 0;
    OVERLAPPED at{};
    WriteFile(h, text, static_cast<DWORD>(std::strlen(text)), &put, &at);
}

#endif

}  // namespace

#if !defined(_WIN32)

Error EditLock::lock(const std::string& path, bool wait, const WaitNote& onWait) {
    const std::string real = followed(path);
    for (;;) {
        fd_ = open(real.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return Error();
        if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            // A file system without locks edits as before.
            if (errno != EWOULDBLOCK) return Error();
            struct stat st;
            long holder = fstat(fd_, &st) == 0 ? flockHolder(st) : 0;
            if (!wait) {
                close(fd_);
                fd_ = -1;
            }
            if (Error e = busy(path, holder, wait, onWait)) return e;
            while (flock(fd_, LOCK_EX) != 0)
                if (errno != EINTR) return Error();
        }
        if (sameFile(fd_, real)) return Error();
        close(fd_);
    }
}

EditLock::~EditLock() {
    if (fd_ >= 0) close(fd_);
}

#else

Error EditLock::lock(const std::string& path, bool wait, const WaitNote& onWait) {
    HANDLE h = openLockFile(lockPath(followed(path)));
    if (!h) return Error();
    handle_ = h;
    if (!lockFile(h, LOCKFILE_FAIL_IMMEDIATELY)) {
        long holder = writtenHolder(h);
        if (!wait) {
            CloseHandle(h);
            handle_ = nullptr;
        }
        if (Error e = busy(path, holder, wait, onWait)) return e;
        if (!lockFile(h, 0)) return Error();
    }
    writeHolder(h);
    return Error();
}

EditLock::~EditLock() {
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
}

#endif

}  // namespace filesafe
