// utf8_files.cpp -- fopen, open and remove by UTF-8 names on POSIX and Windows.
#include "cli/utf8_files.h"

#include <fcntl.h>

#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#else
#include <unistd.h>
#endif

namespace cli {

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

int removeFileNow(const char* path) {
    // The longest name the wide calls take; a name that is not UTF-8 is
    // taken in the ANSI code page, as the kernel takes it.
    wchar_t wide[32768];
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, 32768) == 0) return std::remove(path);
    return _wremove(wide);
}

#else

std::FILE* openFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

int openReadFile(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }

int createNewFile(const std::string& path) { return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }

int removeFileNow(const char* path) { return unlink(path); }

#endif

}  // namespace cli
