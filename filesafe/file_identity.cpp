// file_identity.cpp -- a file's identity and change stamp from stat, or on
// Windows from GetFileInformationByHandle.
#include "filesafe/file_identity.h"

#include <cerrno>

#include "flic/flt_result.h"

#if defined(_WIN32)
#include <windows.h>

#include <filesystem>
#else
#include <sys/stat.h>
#endif

namespace filesafe {

// Takes a snapshot of a file's identity and compares it with a later one, to notice a file
// replaced or rewritten while it is being read. InputWatch::start must run first: it stores the
// path and the first snapshot, and checkUnchanged reads the same path afresh and compares all five
// fields. Both platform variants of readFileIdentity leave the cause of a failure in errno, which
// start puts into its Error.
bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.file == b.file && a.size == b.size && a.modified == b.modified &&
           a.statusChanged == b.statusChanged;
}

#if defined(_WIN32)

namespace {

// High 1 and low 2 give 0x100000002; the cast comes first because a 32-bit DWORD cannot be shifted
// by 32.
uint64_t joined(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }

}  // namespace

bool readFileIdentity(const std::string& path, FileIdentity* identity) {
    // Attributes only, sharing everything: the reads of others go on.
    HANDLE h = CreateFileW(std::filesystem::u8path(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Win32 calls report through GetLastError, but start reads errno, so the cause is mapped
        // here: anything except denied access becomes ENOENT.
        errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok) {
        errno = EIO;
        return false;
    }
    *identity = FileIdentity();
    identity->device = info.dwVolumeSerialNumber;
    identity->file = joined(info.nFileIndexHigh, info.nFileIndexLow);
    identity->size = joined(info.nFileSizeHigh, info.nFileSizeLow);
    // This counts FILETIME ticks, not nanoseconds as on POSIX; statusChanged stays 0 here and so
    // compares equal.
    identity->modified =
        static_cast<int64_t>(joined(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
    return true;
}

#else

namespace {

// 2 s and 5 ns give 2000000005; the cast makes the multiplication 64-bit even where time_t is
// narrower.
int64_t nanoseconds(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

}  // namespace

bool readFileIdentity(const std::string& path, FileIdentity* identity) {
    struct stat st;
    // stat follows symbolic links, so a link pointed at another file also counts as a change.
    if (stat(path.c_str(), &st) != 0) return false;
    identity->device = static_cast<uint64_t>(st.st_dev);
    identity->file = static_cast<uint64_t>(st.st_ino);
    identity->size = static_cast<uint64_t>(st.st_size);
    identity->modified = nanoseconds(st.st_mtim);
    identity->statusChanged = nanoseconds(st.st_ctim);
    return true;
}

#endif

Error InputWatch::start(const std::string& path) {
    path_ = path;
    if (!readFileIdentity(path, &start_)) return failure(path, "cannot open it", errno, FLT_ERR_OPEN_READ);
    return Error();
}

Error InputWatch::checkUnchanged() const {
    FileIdentity now;
    // A path that can no longer be read is reported as changed too.
    if (!readFileIdentity(path_, &now) || now != start_)
        return failure(path_, "changed while it was read (another process replaced or rewrote it)");
    return Error();
}

}  // namespace filesafe
