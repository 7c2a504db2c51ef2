// utf8_files.cpp -- fopen, open and remove by UTF-8 names on POSIX and Windows.
#include "filesafe/utf8_files.h"

#include <fcntl.h>

#include <filesystem>

#if defined(_WIN32)
#include <direct.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#else
#include <unistd.h>
#endif

namespace filesafe {

std::string followLink(const std::string& path, std::error_code& ec) {
    namespace fs = std::filesystem;
    std::error_code missing;
    if (!fs::is_symlink(fs::symlink_status(fs::u8path(path), missing))) {
        ec.clear();
        return path;
    }
    return fs::canonical(fs::u8path(path), ec).u8string();
}

#if defined(_WIN32)

std::FILE* openFile(const std::string& path, const char* mode) {
    std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(std::filesystem::u8path(path).c_str(), wideMode.c_str());
}

int openReadFile(const std::string& path) {
    return _wopen(std::filesystem::u8path(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int createNewFile(const std::string& path) {
    return _wopen(std::filesystem::u8path(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}

namespace {
// The longest name the wide calls take.
const int kWideNameMax = 32768;
// path in UTF-16, into wide; false when it is not UTF-8 (taken in the ANSI
// code page then, as the kernel takes it).
bool widen(const char* path, wchar_t* wide) {
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, kWideNameMax) != 0;
}
}  // namespace

int removeFileNow(const char* path) {
    wchar_t wide[kWideNameMax];
    return widen(path, wide) ? _wremove(wide) : std::remove(path);
}

int removeDirNow(const char* path) {
    wchar_t wide[kWideNameMax];
    return widen(path, wide) ? _wrmdir(wide) : _rmdir(path);
}

bool isTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

#else

std::FILE* openFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

int openReadFile(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }

int createNewFile(const std::string& path) { return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }

int removeFileNow(const char* path) { return unlink(path); }

int removeDirNow(const char* path) { return rmdir(path); }

bool isTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

#endif

}  // namespace filesafe
