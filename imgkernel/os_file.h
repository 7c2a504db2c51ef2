// os_file.h -- the operating system's file calls, positional, behind one
// small interface (a POSIX and a Win32 branch in os_file.cpp).
#pragma once

#include <cstdint>

#include "kernel/kernel.h"

namespace krn {
namespace os {

using Fd = intptr_t;
constexpr Fd kNoFile = -1;

enum class Mode { Read, ReadWrite, Create };

// Opens a regular file; *length receives its length at the open.
Fd open(const char* path, Mode mode, int64_t* length);
void close(Fd fd);
// Bytes moved by one system call, 0 at end of file, -1 on error.
int32_t readAt(Fd fd, int64_t position, void* buffer, uint32_t count);
int32_t writeAt(Fd fd, int64_t position, const void* buffer, uint32_t count);
// Ends the file at length; false on failure.
bool truncate(Fd fd, int64_t length);
// The file's length, -1 on failure.
int64_t size(Fd fd);
// The file's identity and change stamp, asked of the system; false on failure.
bool stamp(Fd fd, KrnFileStamp* out);

}  // namespace os
}  // namespace krn
