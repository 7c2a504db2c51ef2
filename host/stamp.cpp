// stamp.cpp -- fltGetStamp into a host bitmap, handed back as an image.
#include "host/flic_host.h"
#include "host/host_bitmap.h"

#include <cstring>

namespace flichost {

namespace {

int32_t getStamp(const Module& module, const std::string& path, Image* stamp) {
    // The module copies the stamp into this bitmap, storage and palette.
    KrnBitmap bitmap{};
    FltStampArgs args;
    std::memset(&args, 0, sizeof args);
    args.fileName = path.c_str();
    args.bitmap = &bitmap;
    int32_t r = module.entries().getStamp(&args);
    if (r == FLT_SUCCESS) {
        r = bitmap.storage ? imageFromBitmap(&bitmap, stamp) : KRN_ERR_STATE;
        stamp->delayMs = 0;
    }
    krnBitmapFree(&bitmap);
    return r;
}

}  // namespace

int32_t readStamp(const Module& module, const std::string& path, Image* stamp) {
    if (!module.loaded()) return HOST_ERR_NO_MODULE;
    // A file the caller may only read is read as it is: the module opens
    // it for reading alone when it may not be written.
    return getStamp(module, path, stamp);
}

}  // namespace flichost
