// stamp.cpp -- fltGetStamp into a host bitmap, handed back as an image.
#include "host/flic_host.h"
#include "host/host_bitmap.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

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

// A private copy of a file, removed when the object dies.
class TempCopy {
public:
    explicit TempCopy(const std::string& source) {
        std::error_code ec;
        fs::path dir = fs::temp_directory_path(ec);
        if (ec) return;
        std::random_device random;
        for (int i = 0; i < 20 && path_.empty(); ++i) {
            fs::path candidate = dir / ("flichost-stamp-" + std::to_string(random()) + ".flc");
            if (fs::copy_file(fs::u8path(source), candidate, fs::copy_options::none, ec)) path_ = candidate.u8string();
        }
        // The copy inherits the source's permissions; it must be writable.
        if (!path_.empty()) fs::permissions(fs::u8path(path_), fs::perms::owner_read | fs::perms::owner_write, ec);
    }
    ~TempCopy() {
        std::error_code ec;
        if (!path_.empty()) fs::remove(fs::u8path(path_), ec);
    }
    TempCopy(const TempCopy&) = delete;
    TempCopy& operator=(const TempCopy&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Names are UTF-8, as the kernel takes them (u8path: also on Windows).
bool readable(const std::string& path) { return std::ifstream(fs::u8path(path), std::ios::binary).good(); }

}  // namespace

int32_t readStamp(const Module& module, const std::string& path, Image* stamp) {
    if (!module.loaded()) return HOST_ERR_NO_MODULE;
    int32_t r = getStamp(module, path, stamp);
    // The module opens the file for reading and writing; a file the caller
    // may only read has its stamp read from a private copy.
    if (r == FLT_ERR_OPEN && readable(path)) {
        TempCopy copy(path);
        if (!copy.path().empty()) r = getStamp(module, copy.path(), stamp);
    }
    return r;
}

}  // namespace flichost
