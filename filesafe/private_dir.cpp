// private_dir.cpp -- the private directory beside an output: made under an
// unguessable name with the owner's access only, files created and renamed
// relative to it, and the removal of those that killed runs left.
#include "filesafe/private_dir.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>

#include "filesafe/random_bits.h"
#include "filesafe/signal_cleanup.h"
#include "filesafe/utf8_files.h"

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>
#else
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace filesafe {

namespace {

// ".NAME.flic-PID-RANDOM": the process that made it, so a later run can tell
// whether it is still at work, and 64 random bits, so nobody can take the
// name first.
const char kTempMark[] = ".flic-";
const size_t kRandomDigits = 16;
const int kNameAttempts = 100;

std::string randomDigits() {
    static const char kHex[] = "0123456789abcdef";
    uint64_t bits = randomBits();
    std::string out;
    for (size_t i = 0; i < kRandomDigits; ++i, bits >>= 4) out += kHex[bits & 15];
    return out;
}

std::string inside(const std::string& dir, const std::string& entry) { return (fs::u8path(dir) / fs::u8path(entry)).u8string(); }

#if defined(_WIN32)

// A security descriptor granting the process's user, and nobody else, full
// access; null when it cannot be made.
PSECURITY_DESCRIPTOR ownerOnly() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    char buffer[256];
    DWORD size = 0;
    BOOL got = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    CloseHandle(token);
    LPWSTR sid = nullptr;
    if (!got || !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) return nullptr;
    std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(sid) + L")";
    LocalFree(sid);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return nullptr;
    return descriptor;
}

int errnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND: return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    default: return EIO;
    }
}

// 0 or the errno: the directory made, owner only.
int makeDirectory(const std::string& path) {
    SECURITY_ATTRIBUTES attributes{sizeof attributes, ownerOnly(), FALSE};
    if (!attributes.lpSecurityDescriptor) return EACCES;
    BOOL made = CreateDirectoryW(fs::u8path(path).c_str(), &attributes);
    DWORD error = GetLastError();
    LocalFree(attributes.lpSecurityDescriptor);
    return made ? 0 : errnoOf(error);
}

int move(const std::string& from, const std::string& to, bool replace) {
    DWORD flags = replace ? MOVEFILE_REPLACE_EXISTING : 0;
    return MoveFileExW(fs::u8path(from).c_str(), fs::u8path(to).c_str(), flags) ? 0 : errnoOf(GetLastError());
}

#else

int makeDirectory(const std::string& path) { return mkdir(path.c_str(), 0700) == 0 ? 0 : errno; }

// Without replacing: renameat2 where the file system takes it, else a link
// and the removal of the old name.
int moveNoReplace(int fromDir, const char* from, const char* to) {
    if (renameat2(fromDir, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    if (linkat(fromDir, from, AT_FDCWD, to, 0) != 0) return errno;
    unlinkat(fromDir, from, 0);
    return 0;
}

#endif

}  // namespace

#if defined(_WIN32)
int currentProcess() { return _getpid(); }
bool processRuns(long pid) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!h) return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    bool runs = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return runs;
}
#else
int currentProcess() { return static_cast<int>(getpid()); }
bool processRuns(long pid) { return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }
#endif

bool parseTempName(const std::string& name, std::string* original, long* pid) {
    size_t mark = name.rfind(kTempMark);
    if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2) return false;
    std::string rest = name.substr(mark + sizeof kTempMark - 1);
    size_t dash = rest.find('-');
    if (dash == std::string::npos || dash == 0 || dash > 10 || rest.size() - dash - 1 != kRandomDigits) return false;
    if (rest.find_first_not_of("0123456789") != dash) return false;
    if (rest.find_first_not_of("0123456789abcdef", dash + 1) != std::string::npos) return false;
    *original = name.substr(1, mark - 1);
    *pid = std::stol(rest.substr(0, dash));
    return true;
}

namespace {

// A directory of a new name in dir: 0 and its path, or the errno.
int makeUniqueDirectory(const std::string& dir, const std::string& base, std::string* path, CleanupEntry** cleanup) {
    std::string stem = inside(dir, "." + base + kTempMark + std::to_string(currentProcess()) + "-");
    int error = EEXIST;
    SignalsHeld held;
    for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
        std::string candidate = stem + randomDigits();
        error = makeDirectory(candidate);
        if (error == 0) {
            *path = candidate;
            *cleanup = addCleanup(candidate, true);
        }
    }
    return error;
}

}  // namespace

Error PrivateDir::open(const std::string& dir, const std::string& base, const std::string& subject) {
    const std::string cannot = "cannot create a file in " + dir;
    int error = makeUniqueDirectory(dir, base, &path_, &cleanup_);
    if (error != 0) return failure(subject, cannot, error);
#if !defined(_WIN32)
    // Held open from here: what it names cannot change. It must still be
    // the directory just made, ours and private.
    fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        error = fd_ < 0 ? errno : EPERM;
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        if (error != EPERM) removeDirNow(path_.c_str());
        dropCleanup(cleanup_);
        cleanup_ = nullptr;
        path_.clear();
        return failure(subject, cannot, error);
    }
    std::string proc = "/proc/self/fd/" + std::to_string(fd_);
    struct stat viaProc;
    if (stat(proc.c_str(), &viaProc) == 0 && viaProc.st_dev == st.st_dev && viaProc.st_ino == st.st_ino) viaFd_ = proc;
#endif
    return Error();
}

PrivateDir::~PrivateDir() {
    if (path_.empty()) return;
#if defined(_WIN32)
    removeDirNow(path_.c_str());
#else
    // By name only when the name still leads to our directory.
    struct stat held, named;
    if (fstat(fd_, &held) == 0 && lstat(path_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
        removeDirNow(path_.c_str());
    close(fd_);
#endif
    dropCleanup(cleanup_);
}

std::string PrivateDir::pathOf(const std::string& entry) const {
    return inside(viaFd_.empty() ? path_ : viaFd_, entry);
}

#if defined(_WIN32)

int PrivateDir::create(const std::string& entry) { return createNewFile(inside(path_, entry)); }

int PrivateDir::moveOut(const std::string& entry, const std::string& target, bool replace) {
    return move(inside(path_, entry), target, replace);
}

int PrivateDir::moveIn(const std::string& target, const std::string& entry) {
    return move(target, inside(path_, entry), false);
}

int PrivateDir::remove(const std::string& entry) { return removeFileNow(inside(path_, entry).c_str()) == 0 ? 0 : errno; }

int removeLeftDirectory(const std::string& path) {
    std::error_code ec;
    fs::remove_all(fs::u8path(path), ec);
    return ec ? ec.value() : 0;
}

#else

int PrivateDir::create(const std::string& entry) {
    return openat(fd_, entry.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

int PrivateDir::moveOut(const std::string& entry, const std::string& target, bool replace) {
    if (!replace) return moveNoReplace(fd_, entry.c_str(), target.c_str());
    return renameat(fd_, entry.c_str(), AT_FDCWD, target.c_str()) == 0 ? 0 : errno;
}

int PrivateDir::moveIn(const std::string& target, const std::string& entry) {
    return renameat(AT_FDCWD, target.c_str(), fd_, entry.c_str()) == 0 ? 0 : errno;
}

int PrivateDir::remove(const std::string& entry) { return unlinkat(fd_, entry.c_str(), 0) == 0 ? 0 : errno; }

int removeLeftDirectory(const std::string& path) {
    // Through the directory opened without following a link: what is
    // removed is inside it, whatever is renamed meanwhile.
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        int error = errno;
        close(fd);
        return error;
    }
    while (struct dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") unlinkat(fd, name.c_str(), 0);
    }
    closedir(dir);
    return rmdir(path.c_str()) == 0 ? 0 : errno;
}

#endif

}  // namespace filesafe
