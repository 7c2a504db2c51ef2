// load_page.cpp -- a FLIC file as the host opens it: fltInfo through a kernel
// handle, fltLoad page by page into host images, the decode record kept in
// the file's FltFileData block until the file is closed.
#include "host/flic_host.h"
#include "host/host_bitmap.h"
// For the header's size and its speed field, the one field the host reads itself.
#include "flic/flic_format.h"

#include <cstring>
#include <new>

namespace flichost {

namespace {

// What fltLoad's row callback writes into.
struct LoadTarget {
    Image* image;
    int32_t rowsDelivered;
};

// Copies one delivered row into the host image. The module's buffer is
// reused for the next row, so the row is copied now.
int32_t FLT_CALL receiveRow(uintptr_t hostContext, KrnBitmap* bitmap, uint8_t* row, int32_t rowFlags,
                            int32_t rowIndex, int32_t rowCount, uintptr_t userData) {
    (void)hostContext;
    (void)bitmap;
    (void)rowFlags;
    LoadTarget* target = reinterpret_cast<LoadTarget*>(userData);
    Image* image = target->image;
    // Bounded by the image's own storage: one row of the width it was sized by.
    size_t width = static_cast<size_t>(image->width);
    if (!row || rowCount != 1 || rowIndex < 0 || rowIndex >= image->height) return HOST_ERR_ROW;
    size_t at = static_cast<size_t>(rowIndex) * width;
    if (at + width > image->indices.size()) return HOST_ERR_ROW;
    std::memcpy(image->indices.data() + at, row, width);
    ++target->rowsDelivered;
    return 1;
}

uint32_t headerSpeed(const uint8_t header[FLIC_HEADER_SIZE]) { return flicGetU32(header + FLIC_SPEED_OFFSET); }

}  // namespace

FlicFile::FlicFile(const Module& module, std::string path) : module_(module), path_(std::move(path)) {}

FlicFile::~FlicFile() {
    if (fileData_.decodeRecord && module_.loaded()) module_.entries().freeData(fileData_.decodeRecord, 0);
    fileData_.decodeRecord = nullptr;
}

int32_t FlicFile::open() {
    if (!module_.loaded()) return HOST_ERR_NO_MODULE;
    int32_t handle = krnFileOpen(path_.c_str(), KRN_OPEN_READ, KRN_PERMISSION_READ);
    if (handle < 0) return FLT_ERR_OPEN_READ;

    FltFileInfo fileInfo;
    std::memset(&fileInfo, 0, sizeof fileInfo);
    FltInfoArgs args;
    std::memset(&args, 0, sizeof args);
    args.fileHandle = handle;
    args.fileInfo = &fileInfo;
    args.fileData = &fileData_;
    args.pageNumber = 1;
    int32_t result = module_.entries().info(&args);

    // The speed is not part of the description; the header holds it.
    uint8_t header[FLIC_HEADER_SIZE] = {};
    if (result == FLT_SUCCESS && (krnFileSeek(handle, 0, KRN_SEEK_SET) != 0 ||
                                  krnFileRead(handle, header, sizeof header) != static_cast<int32_t>(sizeof header)))
        result = FLT_ERR_READ;
    krnFileClose(handle);
    if (result != FLT_SUCCESS) return result;

    info_.format = fileInfo.format;
    info_.width = fileInfo.width;
    info_.height = fileInfo.height;
    info_.depth = fileInfo.bitsPerPixel;
    info_.frames = fileInfo.totalPages;
    info_.sizeInBytes = fileInfo.sizeInBytes;
    info_.compression.assign(fileInfo.compression, strnlen(fileInfo.compression, sizeof fileInfo.compression));
    info_.speed = headerSpeed(header);
    opened_ = true;
    return FLT_SUCCESS;
}

int32_t FlicFile::loadPage(int32_t page, Image* image) {
    image->delayMs = kNoDelay;
    if (!module_.loaded()) return HOST_ERR_NO_MODULE;
    if (!opened_) {
        int32_t r = open();
        if (r != FLT_SUCCESS) return r;
    }
    try {
        // Every row is delivered (checked below), so an image stepping
        // through the pages keeps its storage rather than clearing it.
        image->indices.resize(static_cast<size_t>(info_.width) * static_cast<size_t>(info_.height));
    } catch (const std::bad_alloc&) {
        return FLT_ERR_NO_MEMORY;
    }
    image->width = info_.width;
    image->height = info_.height;

    // The host's bitmap: the module sets its delay, palette and row order and
    // passes it to the callback; the pixels go into the image.
    KrnBitmap bitmap{};
    int32_t r = krnBitmapInit(&bitmap, info_.width, info_.height, 8);
    if (r != KRN_SUCCESS) return r;
    bitmap.frameDelay = kNoDelay;
    LoadTarget target{image, 0};
    FltLoadArgs args;
    std::memset(&args, 0, sizeof args);
    args.fileName = path_.c_str();
    args.bitmap = &bitmap;
    args.rowCallback = receiveRow;
    args.userData = reinterpret_cast<uintptr_t>(&target);
    args.fileData = &fileData_;
    args.pageNumber = page;
    r = module_.entries().load(&args);
    image->delayMs = bitmap.frameDelay;
    if (r == FLT_SUCCESS && target.rowsDelivered != info_.height) r = HOST_ERR_ROW;
    if (r == FLT_SUCCESS) paletteToRgb(bitmap.paletteHandle, &image->palette);
    // The bitmap has no storage, but the palette the module attached is
    // released with it.
    krnBitmapFree(&bitmap);
    return r;
}

}  // namespace flichost
