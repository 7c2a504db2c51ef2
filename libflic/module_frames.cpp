// module_frames.cpp -- a writer's pages as the module's own save writes
// them: page 1 a new file (BYTE_RUN, the whole palette, the stamp), every
// next page appended in place of the ring frame, then a new ring frame.
#include "libflic/writing.h"

#include <cstring>
#include <new>
#include <string>

#include "decode/decode.h"
#include "encode/encode.h"
#include "flic/flic_io.h"

namespace {

// Writes a writer's pages straight into one file that stays open from page to page. open creates
// it and puts a header at its start; add turns each page into a kernel bitmap and hands it to
// saveNewFile or appendPage, as pages tells whether it is the first; finish closes the file and
// sets its speed. The writer reaches these through kModuleFrames and carries a ModuleFrames as its
// opaque sink, which close must still free after finish.
struct ModuleFrames {
    std::string path;
    int32_t file = -1;
    int32_t width = 0, height = 0;
    int32_t pages = 0;
};

int32_t writeNewHeader(int32_t file, int32_t width, int32_t height) {
    FlicHeader h;
    flicNewHeader((uint16_t)width, (uint16_t)height, &h);
    uint8_t bytes[FLIC_HEADER_SIZE];
    flicHeaderPack(&h, bytes);
    return krnFileWrite(file, bytes, FLIC_HEADER_SIZE) == FLIC_HEADER_SIZE ? FLT_SUCCESS : FLT_ERR_WRITE;
}

int32_t open(const char* path, int32_t width, int32_t height, void** sink) {
    *sink = nullptr;
    // Both sizes are cast to 16 bits for the header, where 65536 would become 0, so they are
    // refused before the file is created.
    if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF) return FLT_ERR_SIZE;
    ModuleFrames* m = new (std::nothrow) ModuleFrames;
    if (!m) return FLT_ERR_NO_MEMORY;
    m->path = path;
    m->width = width;
    m->height = height;
    m->file = krnFileOpen(path, KRN_OPEN_CREATE, KRN_PERMISSION_WRITE);
    int32_t rc = m->file < 0 ? FLT_ERR_OPEN : writeNewHeader(m->file, width, height);
    if (rc != FLT_SUCCESS) {
        if (m->file >= 0) krnFileClose(m->file);
        delete m;
        return rc;
    }
    *sink = m;
    return FLT_SUCCESS;
}

// The page as an 8-bit bitmap with its colours, scaled to the file's size
// as the module scales a page it appends.
int32_t pageBitmap(const ModuleFrames* m, const uint8_t* indices, int32_t width, int32_t height,
                   const uint8_t palette[FLIC_PALETTE_SIZE], KrnBitmap* image) {
    // add calls freeBitmap whatever the result, and that goes by accessCount and storage, so both
    // must be zero before the first step that can fail.
    std::memset(image, 0, sizeof *image);
    int32_t rc = krnBitmapInit(image, width, height, 8);
    if (rc == KRN_SUCCESS) rc = krnBitmapAllocate(image, 1);
    if (rc == KRN_SUCCESS) rc = krnBitmapBeginAccess(image);
    for (int32_t r = 0; rc == KRN_SUCCESS && r < height; ++r) {
        int32_t put = krnBitmapPutRow(image, indices + (size_t)r * (size_t)width, r, width);
        // A negative count is the kernel's own error and is passed on; a short row carries no
        // code, so it becomes a write error.
        if (put != width) rc = put < 0 ? put : FLT_ERR_WRITE;
    }
    KrnPalette* handle = nullptr;
    if (rc == KRN_SUCCESS) rc = makePaletteHandle(palette, &handle, 256);
    // The handle is released here only when the bitmap does not take it; after a success it stays
    // with the image.
    if (rc == KRN_SUCCESS && (rc = krnBitmapSetPalette(image, handle)) != KRN_SUCCESS) krnPaletteRelease(handle);
    image->flags &= ~KRN_BITMAP_PALETTE_FLAG;
    if (rc == KRN_SUCCESS && (width != m->width || height != m->height))
        rc = krnBitmapResize(image, m->width, m->height, KRN_RESIZE_RESAMPLE);
    return rc;
}

void freeBitmap(KrnBitmap* image) {
    if (image->accessCount) krnBitmapEndAccess(image);
    if (image->storage) krnBitmapFree(image);
}

int32_t add(void* sink, const uint8_t* indices, int32_t width, int32_t height,
            const uint8_t palette[FLIC_PALETTE_SIZE], int32_t withStamp) {
    ModuleFrames* m = static_cast<ModuleFrames*>(sink);
    if (m->pages >= FLIC_MAX_FRAMES) return FLT_ERR_FORMAT;
    if (width < 1 || height < 1) return FLT_ERR_SIZE;
    KrnBitmap image;
    FlicDecodeRecord record;
    std::memset(&record, 0, sizeof record);
    int32_t rc = pageBitmap(m, indices, width, height, palette, &image);
    if (rc == FLT_SUCCESS) rc = openRecordBitmap(&record.bitmap, m->width, m->height);
    if (rc == FLT_SUCCESS) {
        PageRows rows;
        initImageRows(&rows, &image, palette);
        // The page number counts from 1: with two pages already in the file, this saves page 3.
        // Only page 1 can get a stamp, made from the image after scaling.
        PageSave save = {&rows, m->pages == 0 && withStamp ? &image : nullptr, m->pages + 1, 0};
        FlicHeader header;
        rc = m->pages == 0 ? saveNewFile(&save, &record, m->file) : appendPage(&save, &header, &record, m->file);
        closeRecordBitmap(&record.bitmap);
    }
    freeBitmap(&image);
    // Counted only on success, since the count picks between a new file and an append, and finish
    // refuses a sink that has none.
    if (rc == FLT_SUCCESS) ++m->pages;
    return rc;
}

// The file closed, then its speed set as `flic speed` sets it.
int32_t finish(void* sink, uint32_t delayMs, FlicPackReport* report) {
    ModuleFrames* m = static_cast<ModuleFrames*>(sink);
    if (m->pages == 0) return FLT_ERR_FORMAT;
    krnFileClose(m->file);
    // The speed is set through the path, so the handle is closed first; -1 keeps close from
    // closing it a second time.
    m->file = -1;
    return setFlicSpeed(m->path.c_str(), delayMs, report);
}

void close(void* sink) {
    ModuleFrames* m = static_cast<ModuleFrames*>(sink);
    if (!m) return;
    if (m->file >= 0) krnFileClose(m->file);
    delete m;
}

}  // namespace

namespace libflic {

const FrameSink kModuleFrames = {open, add, finish, close};

}  // namespace libflic
