// bitmap.cpp -- bitmap records: initialise, allocate, access, free, rows,
// copy and finalize. Each record holds one reference to its palette.
#include <cstring>

#include "imgkernel/bitmap_util.h"
#include "imgkernel/internal.h"

namespace krn {

namespace {

// Row copies check the same bitmap row after row. The last record found
// usable is kept per thread, with the registry generation its storage was
// looked up at; a record with the same fields under the same generation is
// usable without a locked lookup. (Initial-exec TLS: the kernel is loaded
// with the program, and the general model costs a call per access.)
struct UsableMemo {
    const uint8_t* storage;
    int32_t width, height, bitsPerPixel, bytesPerRow;
    uint64_t generation;
    size_t bytes;
};
#if defined(__ELF__)
__attribute__((tls_model("initial-exec")))
#endif
thread_local UsableMemo t_usable = {};

bool sameRecord(const UsableMemo& m, const KrnBitmap* b) {
    return m.storage == b->storage && m.width == b->width && m.height == b->height &&
           m.bitsPerPixel == b->bitsPerPixel && m.bytesPerRow == b->bytesPerRow;
}

}  // namespace

size_t usableBytes(const KrnBitmap* b) {
    if (!b->storage) return 0;
    UsableMemo& memo = t_usable;
    if (sameRecord(memo, b) && memo.generation == registryGeneration()) return memo.bytes;
    int32_t row = 0;
    size_t bytes = 0;
    if (geometry(b->width, b->height, b->bitsPerPixel, &row, &bytes) != 1) return 0;
    if (b->bytesPerRow < row) return 0;
    size_t want = static_cast<size_t>(b->bytesPerRow) * static_cast<size_t>(b->height);
    uint64_t generation = 0;
    size_t known = storageSize(b->storage, &generation);
    // Registered storage bounds every access; foreign storage is taken at its record's word.
    if (known && known < want) return 0;
    memo = UsableMemo{b->storage, b->width, b->height, b->bitsPerPixel, b->bytesPerRow, generation, want};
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
    krn::dropBitmapPalette(bitmap);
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
    krn::dropBitmapPalette(bitmap);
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

int32_t KRN_CALL krnBitmapGetPixels(KrnBitmap* bitmap, int32_t bytes, uint8_t** pixels) {
    bool fault = krn::enter();
    krn::bump(krn::stats().pixelViews, 1u);
    if (pixels) *pixels = nullptr;
    if (fault) return KRN_ERR_FAULT;
    if (!bitmap || !pixels) return KRN_ERR_ARGUMENT;
    if (bytes < 0 || bytes > bitmap->bytesPerRow) return KRN_ERR_ROW;
    if (krn::usableBytes(bitmap) == 0) return KRN_ERR_STATE;
    *pixels = bitmap->storage;
    return KRN_SUCCESS;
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
    krn::retainPalette(copy.paletteHandle);
    krn::releaseStorage(destination->storage);
    krn::releasePalette(destination->paletteHandle);
    *destination = copy;
    return 1;
}

int32_t KRN_CALL krnBitmapFinalize(KrnBitmap* bitmap) {
    if (krn::enter()) return KRN_ERR_FAULT;
    if (!bitmap) return KRN_ERR_ARGUMENT;
    return bitmap->storage ? 1 : KRN_ERR_STATE;
}
