// utf8_files.h -- files the tool opens itself, by UTF-8 names as the kernel
// takes them (on Windows through the wide calls, so any name works), and
// whether a stream is a terminal.
#pragma once

#include <cstdio>
#include <string>
#include <system_error>

namespace filesafe {

// fopen of a UTF-8 name, in binary mode ("rb", "wb").
std::FILE* openFile(const std::string& path, const char* mode);
// An existing file for reading: a descriptor, or -1 with errno set.
int openReadFile(const std::string& path);
// A new file for writing, failing when the name exists: a descriptor, or -1
// with errno set.
int createNewFile(const std::string& path);
// path with a symbolic link followed: the file it names is the one an
// output replaces. path itself when it is no link; ec set when it cannot be
// followed.
std::string followLink(const std::string& path, std::error_code& ec);
// Removes a file without allocating, so a signal handler may call it: 0, or
// -1 with errno set.
int removeFileNow(const char* path);
// The same for an empty directory.
int removeDirNow(const char* path);

bool isTerminal(std::FILE* stream);

}  // namespace filesafe
