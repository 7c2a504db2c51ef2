// bitmap.cpp -- bitmap records: initialise, allocate, access, free, rows,
// copy and finalize.
#include <cstring>

#include "imgkernel/bitmap_util.h"
#include "imgkernel/internal.h"

namespace krn {

size_t usableBytes(const KrnBitmap* b) {
    int32_t row = 0;
    size_t bytes = 0;
    if (!b->storage || geometry(b->width, b->height, b->bitsPerPixel, &row, &bytes) != 1) return 0;
    if (b->bytesPerRow < row) return 0;
    size_t want = static_cast<size_t>(b->bytesPerRow) * static_cast<size_t>(b->height);
    size_t known = storageSize(b->storage);
    // Registered storage bounds every access; foreign storage is taken at its record's word.
    if (known && known < want) return 0;
    return want;
}

}  // namespace krn

int32_t KRN_CALL krnBitmapInit(KrnBitmap* bitmap, int32_t width, int32_t height, int32_t bitsPerPixel) {
    if (krn::enter()) return KRN_ERR_FAULT;
    if (!bitmap) return KRN_ERR_ARGUMENT;
    int32_t row = 0;
    int32_t rc = krn::geometry(width, height, bitsPerPixel, &row, nullptr);
    if (rc != 1) return rc;
    krn::releaseStorage(bitmap->storage);
    std::memset(bitmap, 0, sizeof *bitmap);
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerPixel = bitsPerPixel;
    bitmap->bytesPerRow = row;
    return 1;
}

int32_t KRN_CALL krnBitmapAllocate(KrnBitmap* bitmap, int32_t clear) {
    (void)clear;  // storage is always zero-filled
    if (krn::enter()) return KRN_ERR_FAULT;
    if (!bitmap) return KRN_ERR_ARGUMENT;
    if (bitmap->storage) return KRN_ERR_STATE;
    int32_t row = 0;
    size_t bytes = 0;
    int32_t rc = krn::geometry(bitmap->width, bitmap->height, bitmap->bitsPerPixel, &row, &bytes);
    if (rc != 1) return rc;
    uint8_t* storage = krn::allocStorage(bytes);
    if (!storage) return KRN_ERR_NO_MEMORY;
    bitmap->bytesPerRow = row;
    bitmap->storage = storage;
    return 1;
}

int32_t KRN_CALL krnBitmapBeginAccess(KrnBitmap* bitmap) {
    if (krn::enter()) return KRN_ERR_FAULT;
    if (!bitmap) return KRN_ERR_ARGUMENT;
    ++bitmap->accessCount;
    return 1;
}

int32_t KRN_CALL krnBitmapEndAccess(KrnBitmap* bitmap) {
    if (krn::enter()) return KRN_ERR_FAULT;
    if (!bitmap) return KRN_ERR_ARGUMENT;
    if (bitmap->accessCount > 0) --bitmap->accessCount;
    return 1;
}

int32_t KRN_CALL krnBitmapFree(KrnBitmap* bitmap) {
    krn::enterNoFail();
    if (!bitmap) return KRN_ERR_ARGUMENT;
    krn::releaseStorage(bitmap->storage);
    bitmap->storage = nullptr;
    return 1;
}

namespace {

// The address of row's first byte when row and bytes lie inside the bitmap.
uint8_t* rowAt(KrnBitmap* b, int32_t row, int32_t bytes) {
    if (row < 0 || row >= b->height || bytes < 0 || bytes > b->bytesPerRow) return nullptr;
    if (krn::usableBytes(b) == 0) return nullptr;
    return b->storage + static_cast<size_t>(row) * static_cast<size_t>(b->bytesPerRow);
}

}  // namespace

int32_t KRN_CALL krnBitmapGetRow(KrnBitmap* bitmap, void* buffer, int32_t row, int32_t bytes) {
    if (krn::enter()) return KRN_ERR_FAULT;
    if (!bitmap) return KRN_ERR_ARGUMENT;
    uint8_t* at = buffer ? rowAt(bitmap, row, bytes) : nullptr;
    if (!at) return KRN_ERR_ROW;
    int32_t moved = krn::rowCopyBytes(bytes);
    std::memcpy(buffer, at, static_cast<size_t>(moved));
    return moved;
}

int32_t KRN_CALL krnBitmapPutRow(KrnBitmap* bitmap, const void* buffer, int32_t row, int32_t bytes) {
    bool fault = krn::enter();
    krn::bump(krn::stats().bitmapPuts, 1u);
    if (fault) return KRN_ERR_FAULT;
    if (!bitmap) return KRN_ERR_ARGUMENT;
    uint8_t* at = buffer ? rowAt(bitmap, row, bytes) : nullptr;
    if (!at) return KRN_ERR_ROW;
    int32_t moved = krn::rowCopyBytes(bytes);
    std::memcpy(at, buffer, static_cast<size_t>(moved));
    return moved;
}

int32_t KRN_CALL krnBitmapCopy(KrnBitmap* destination, const KrnBitmap* source) {
    if (krn::enter()) return KRN_ERR_FAULT;
    if (!destination || !source) return KRN_ERR_ARGUMENT;
    if (destination == source) return 1;
    KrnBitmap copy = *source;
    copy.accessCount = 0;  // the copy is a new record, not yet accessed
    if (source->storage) {
        size_t bytes = krn::usableBytes(source);
        if (bytes == 0) return KRN_ERR_STATE;
        copy.storage = krn::allocStorage(bytes);
        if (!copy.storage) return KRN_ERR_NO_MEMORY;
        std::memcpy(copy.storage, source->storage, bytes);
    }
    krn::releaseStorage(destination->storage);
    *destination = copy;
    return 1;
}

int32_t KRN_CALL krnBitmapFinalize(KrnBitmap* bitmap) {
    if (krn::enter()) return KRN_ERR_FAULT;
    if (!bitmap) return KRN_ERR_ARGUMENT;
    return bitmap->storage ? 1 : KRN_ERR_STATE;
}
