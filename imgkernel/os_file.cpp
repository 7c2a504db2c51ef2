// os_file.cpp -- positional file calls on POSIX and on Win32.
#include "imgkernel/os_file.h"

#include "imgkernel/internal.h"

#if defined(_WIN32)
#include <windows.h>
#include <winternl.h>

#include <cerrno>
#include <new>
#include <string>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace krn {
namespace os {

#if defined(_WIN32)

namespace {
HANDLE toHandle(Fd fd) { return reinterpret_cast<HANDLE>(fd); }

// A failed call's reason as the C runtime's errno, as the POSIX calls leave
// it: callers put the system's reason in their messages from errno, and the
// runtime (msvcrt) is one for the whole process.
struct ErrorReason {
    DWORD error;
    int reason;
};
const ErrorReason kReasons[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},      {ERROR_PATH_NOT_FOUND, ENOENT},     {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EACCES},   {ERROR_LOCK_VIOLATION, EACCES},     {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_DISK_FULL, ENOSPC},           {ERROR_HANDLE_DISK_FULL, ENOSPC},   {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},      {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},  {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_INVALID_NAME, EINVAL},        {ERROR_TOO_MANY_OPEN_FILES, EMFILE}, {ERROR_DIRECTORY, ENOTDIR},
};

// Sets errno from the thread's last error; returns result for chaining.
template <class T>
T failed(T result) {
    DWORD error = GetLastError();
    errno = EIO;
    for (const ErrorReason& r : kReasons)
        if (r.error == error) errno = r.reason;
    return result;
}
OVERLAPPED at(int64_t position) {
    OVERLAPPED o = {};
    o.Offset = static_cast<DWORD>(static_cast<uint64_t>(position));
    o.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(position) >> 32);
    return o;
}

// Names are UTF-8: converted for the wide call. A name that is not valid
// UTF-8 is taken in the ANSI code page, as callers written for it expect.
HANDLE createFile(const char* path, DWORD access, DWORD disposition) {
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (length <= 0) return CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::wstring wide;
    try {
        wide.resize(static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
        return INVALID_HANDLE_VALUE;
    }
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, &wide[0], length);
    return CreateFileW(wide.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}
}  // namespace

Fd open(const char* path, Mode mode, int64_t* length) {
    DWORD access = mode == Mode::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    DWORD disposition = mode == Mode::Create ? CREATE_ALWAYS : OPEN_EXISTING;
    HANDLE h = createFile(path, access, disposition);
    if (h == INVALID_HANDLE_VALUE) return failed(kNoFile);
    LARGE_INTEGER n;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &n)) {
        CloseHandle(h);
        errno = EINVAL;  // a device or pipe is no image file
        return kNoFile;
    }
    *length = n.QuadPart;
    return reinterpret_cast<Fd>(h);
}

void close(Fd fd) { CloseHandle(toHandle(fd)); }

int32_t readAt(Fd fd, int64_t position, void* buffer, uint32_t count) {
    bump(stats().systemReads, 1u);
    OVERLAPPED o = at(position);
    DWORD got = 0;
    if (!ReadFile(toHandle(fd), buffer, count, &got, &o)) return GetLastError() == ERROR_HANDLE_EOF ? 0 : failed(-1);
    bump(stats().systemBytes, static_cast<uint64_t>(got));
    return static_cast<int32_t>(got);
}

int32_t writeAt(Fd fd, int64_t position, const void* buffer, uint32_t count) {
    bump(stats().systemWrites, 1u);
    OVERLAPPED o = at(position);
    DWORD put = 0;
    if (!WriteFile(toHandle(fd), buffer, count, &put, &o)) return failed(-1);
    return static_cast<int32_t>(put);
}

bool truncate(Fd fd, int64_t length) {
    LARGE_INTEGER where;
    where.QuadPart = length;
    return SetFilePointerEx(toHandle(fd), where, nullptr, FILE_BEGIN) && SetEndOfFile(toHandle(fd)) ? true
                                                                                                     : failed(false);
}

int64_t size(Fd fd) {
    LARGE_INTEGER n;
    if (!GetFileSizeEx(toHandle(fd), &n)) return -1;
    return n.QuadPart;
}

// The file index comes from FileInternalInformation and the times and length
// from the basic and standard classes: each is one cheap query, where
// GetFileInformationByHandle also asks the volume for its serial number,
// about a millisecond a call under emulation and a stamp is taken per load.
// The volume is left out: a name is only ever renamed over from its own
// volume, and on that volume the index tells files apart.
bool stamp(Fd fd, KrnFileStamp* out) {
    struct InternalInformation {
        LARGE_INTEGER index;
    } internal;
    IO_STATUS_BLOCK status;
    FILE_BASIC_INFO basic;
    FILE_STANDARD_INFO standard;
    const int kFileInternalInformation = 6;
    if (NtQueryInformationFile(toHandle(fd), &status, &internal, sizeof internal,
                               static_cast<FILE_INFORMATION_CLASS>(kFileInternalInformation)) != 0)
        return failed(false);
    if (!GetFileInformationByHandleEx(toHandle(fd), FileBasicInfo, &basic, sizeof basic) ||
        !GetFileInformationByHandleEx(toHandle(fd), FileStandardInfo, &standard, sizeof standard))
        return failed(false);
    out->device = 0;
    out->fileNumber = static_cast<uint64_t>(internal.index.QuadPart);
    out->length = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
    out->modified = basic.LastWriteTime.QuadPart;
    out->changed = basic.ChangeTime.QuadPart;
    return true;
}

#else

Fd open(const char* path, Mode mode, int64_t* length) {
    int flags = O_CLOEXEC;
    if (mode == Mode::Read) flags |= O_RDONLY;
    if (mode == Mode::ReadWrite) flags |= O_RDWR;
    if (mode == Mode::Create) flags |= O_RDWR | O_CREAT | O_TRUNC;
    int fd;
    do {
        fd = ::open(path, flags, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return kNoFile;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // a directory or device is no image file
        ::close(fd);
        return kNoFile;
    }
    *length = static_cast<int64_t>(st.st_size);
    return fd;
}

void close(Fd fd) { ::close(static_cast<int>(fd)); }

int32_t readAt(Fd fd, int64_t position, void* buffer, uint32_t count) {
    bump(stats().systemReads, 1u);
    ssize_t got;
    do {
        got = pread(static_cast<int>(fd), buffer, count, static_cast<off_t>(position));
    } while (got < 0 && errno == EINTR);
    if (got < 0) return -1;
    bump(stats().systemBytes, static_cast<uint64_t>(got));
    return static_cast<int32_t>(got);
}

int32_t writeAt(Fd fd, int64_t position, const void* buffer, uint32_t count) {
    bump(stats().systemWrites, 1u);
    ssize_t put;
    do {
        put = pwrite(static_cast<int>(fd), buffer, count, static_cast<off_t>(position));
    } while (put < 0 && errno == EINTR);
    return put < 0 ? -1 : static_cast<int32_t>(put);
}

bool truncate(Fd fd, int64_t length) { return ftruncate(static_cast<int>(fd), static_cast<off_t>(length)) == 0; }

int64_t size(Fd fd) {
    struct stat st;
    if (fstat(static_cast<int>(fd), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

namespace {
int64_t nanoseconds(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }
}  // namespace

bool stamp(Fd fd, KrnFileStamp* out) {
    struct stat st;
    if (fstat(static_cast<int>(fd), &st) != 0) return false;
    out->device = static_cast<uint64_t>(st.st_dev);
    out->fileNumber = static_cast<uint64_t>(st.st_ino);
    out->length = static_cast<uint64_t>(st.st_size);
    out->modified = nanoseconds(st.st_mtim);
    out->changed = nanoseconds(st.st_ctim);
    return true;
}

#endif

}  // namespace os
}  // namespace krn
