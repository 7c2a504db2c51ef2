// info_args.h -- fltInfo's argument block as a host sets it up: a handle the
// host opened for reading, the description to fill, the host's block for
// the file and the page asked about. Header-only and free of test
// frameworks, for the module's tests and the fuzz driver alike.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "filter/filter_api.h"
#include "kernel/kernel.h"

namespace infoargs {

// The handle fltInfo reads through; the caller closes it.
inline int32_t openForInfo(const std::string& path) {
    return krnFileOpen(path.c_str(), KRN_OPEN_READ, KRN_PERMISSION_READ);
}

// Every other field zero. The description is left as the caller made it,
// so a test can tell what fltInfo wrote.
inline void fillInfoArgs(FltInfoArgs* args, int32_t handle, FltFileInfo* info, FltFileData* fileData, int32_t page) {
    std::memset(args, 0, sizeof *args);
    args->fileHandle = handle;
    args->fileInfo = info;
    args->fileData = fileData;
    args->pageNumber = page;
}

}  // namespace infoargs
