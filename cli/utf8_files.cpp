// utf8_files.cpp -- fopen and open by UTF-8 names on POSIX and Windows.
#include "cli/utf8_files.h"

#include <fcntl.h>

#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>

#include <filesystem>
#endif

namespace cli {

#if defined(_WIN32)

std::FILE* openFile(const std::string& path, const char* mode) {
    std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(std::filesystem::u8path(path).c_str(), wideMode.c_str());
}

int openReadFile(const std::string& path) {
    return _wopen(std::filesystem::u8path(path).c_str(), _O_RDONLY | _O_BINARY);
}

int createNewFile(const std::string& path) {
    return _wopen(std::filesystem::u8path(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                  _S_IREAD | _S_IWRITE);
}

#else

std::FILE* openFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

int openReadFile(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }

int createNewFile(const std::string& path) { return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }

#endif

}  // namespace cli
