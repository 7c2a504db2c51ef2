// reader.cpp -- opening an animation from a path, memory or a stream, its
// header's facts, and its pages: the record steps on by one frame to the
// next page, and goes back to frame 0 for an earlier one.
#include "libflic/file.h"
#include "libflic/internal.h"

#include <cstring>
#include <new>

#include "decode/decode.h"
#include "decode/stamp_read.h"
#include "flic/flic_io.h"
#include "flic/header_check.h"
#include "pack/pack.h"

namespace {

// Opens the handle the make function gives and prepares the file; the file
// is released on failure.
template <class Make>
int openWith(flic_file** out, FlicSource source, Make make) {
    if (!out) return FLIC_E_ARGUMENT;
    *out = nullptr;
    flic_file* f = new (std::nothrow) flic_file;
    if (!f) return FLIC_E_NO_MEMORY;
    f->source = source;
    f->handle = make(f);
    int rc = f->handle < 0 ? FLIC_E_OPEN : libflic::prepareFile(f);
    if (rc != FLIC_OK) {
        flic_close(f);
        return rc;
    }
    *out = f;
    return FLIC_OK;
}

// The stamp of frame 0 read once at the open; a file whose stamp cannot be
// read still opens, and flic_read_stamp gives the reason.
void readStamp(flic_file* f) {
    int32_t found = 0;
    int32_t rc = f->header.frames ? findFirstStamp(&f->header, f->handle, &found) : FLT_SUCCESS;
    if (rc == FLT_SUCCESS && !found) rc = FLT_ERR_NO_STAMP;
    uint8_t table[256];
    if (rc == FLT_SUCCESS) rc = readPostageStamp(&f->header, f->handle, table, &f->stamp);
    if (rc == FLT_SUCCESS && krnBitmapBeginAccess(&f->stamp) != KRN_SUCCESS) {
        krnBitmapFree(&f->stamp);
        rc = FLT_ERR_NO_MEMORY;
    }
    f->stampResult = libflic::codeOf(rc);
}

// Every row counts as changed for the next flic_read_page_changes, which
// then writes the whole page.
void markAllRows(flic_file* f) { std::memset(f->touched, 1, static_cast<size_t>(f->header.height)); }

// Back to the image a new record holds: black, with black colours and no
// palette, as the module resets a record before it decodes from frame 0.
int32_t resetRecord(flic_file* f) {
    FlicDecodeRecord* record = f->record;
    int32_t rc = decodeBlack(&f->header, &record->bitmap, f->handle);
    if (rc != FLT_SUCCESS) return rc;
    std::memset(record->colors, 0, sizeof record->colors);
    record->bitmap.paletteHandle = nullptr;
    return FLT_SUCCESS;
}

// The record's image into the caller's rows, straight from its pixels;
// with rows, only those whose byte is not 0.
int32_t copyImage(KrnBitmap* image, int32_t width, int32_t height, uint8_t* indices, ptrdiff_t stride,
                  const uint8_t* rows = nullptr) {
    uint8_t* pixels = nullptr;
    int32_t rc = krnBitmapGetPixels(image, width, &pixels);
    if (rc != KRN_SUCCESS) return rc;
    if (height > image->height) return KRN_ERR_ROW;
    for (int32_t r = 0; r < height; ++r)
        if (!rows || rows[r])
            std::memcpy(indices + r * stride, pixels + static_cast<size_t>(r) * static_cast<size_t>(image->bytesPerRow),
                        static_cast<size_t>(width));
    return FLT_SUCCESS;
}

// Steps on from the page decoded last, the rows its frames change marked;
// an earlier page starts again from frame 0, which changes every row.
int32_t stepTo(flic_file* f, int page) {
    FlicDecodeRecord* record = f->record;
    int16_t done = record->framesDecoded;
    if (!f->spoilt && page == done) return FLT_SUCCESS;
    if (!f->spoilt && page > done && record->resume.frames == done && done > 0)
        return decodeFramesMarking(&f->header, f->handle, record, (uint16_t)(page - done), done,
                                   record->resume.nextOffset, f->touched);
    markAllRows(f);
    int32_t rc = f->spoilt || done > 0 ? resetRecord(f) : FLT_SUCCESS;
    if (rc == FLT_SUCCESS) rc = decodeFrames(&f->header, f->handle, record, (uint16_t)page, 0);
    return rc;
}

}  // namespace

namespace libflic {

int prepareFile(flic_file* f) {
    int32_t rc = flicReadHeader(f->handle, &f->header);
    if (rc == FLT_SUCCESS) rc = flicCheckHeader(&f->header);
    if (rc == FLT_SUCCESS) rc = openDecodeRecord(&f->header, &f->record);
    if (rc != FLT_SUCCESS) return codeOf(rc);
    f->touched = new (std::nothrow) uint8_t[f->header.height ? f->header.height : 1];
    if (!f->touched) return FLIC_E_NO_MEMORY;
    markAllRows(f);  // no page given out yet
    readStamp(f);
    return FLIC_OK;
}

int decodePage(flic_file* f, int page) {
    if (page < 1 || page > f->header.frames) return FLIC_E_PAGE;
    int32_t rc = stepTo(f, page);
    f->spoilt = rc != FLT_SUCCESS;
    return codeOf(rc);
}

void paletteBytes(const KrnPalette* palette, uint8_t out[FLIC_PALETTE_BYTES]) {
    std::memset(out, 0, FLIC_PALETTE_BYTES);
    if (!palette) return;
    KrnRgbQuad quads[256];
    int32_t count = krnPaletteGetEntries(palette, quads, 256);
    for (int32_t i = 0; i < count && i < 256; ++i) {
        out[3 * i] = quads[i].red;
        out[3 * i + 1] = quads[i].green;
        out[3 * i + 2] = quads[i].blue;
    }
}

}  // namespace libflic

extern "C" int flic_open(const char* path, flic_file** out) {
    if (!path) return FLIC_E_ARGUMENT;
    return openWith(out, FlicSource{}, [path](flic_file*) {
        return krnFileOpen(path, KRN_OPEN_READ, KRN_PERMISSION_READ);
    });
}

extern "C" int flic_open_memory(const void* data, size_t size, flic_file** out) {
    if (!data && size) return FLIC_E_ARGUMENT;
    FlicSource source;
    source.data = static_cast<const uint8_t*>(data);
    source.size = size;
    return openWith(out, source, [](flic_file* f) { return libflic::openMemoryHandle(&f->source); });
}

extern "C" int flic_open_io(const flic_io* io, void* user, flic_file** out) {
    if (!io || !io->read || !io->seek) return FLIC_E_ARGUMENT;
    FlicSource source;
    source.io = *io;
    source.user = user;
    return openWith(out, source, [](flic_file* f) { return libflic::openStreamHandle(&f->source); });
}

extern "C" int flic_get_info(const flic_file* f, flic_info* info) {
    if (!f || !info) return FLIC_E_ARGUMENT;
    const FlicHeader& h = f->header;
    info->width = h.width;
    info->height = h.height;
    info->frames = h.frames;
    uint32_t ms = flicSpeedToMs(h.type, h.speed);
    info->delay_ms = ms > 0x7FFFFFFFu ? 0x7FFFFFFF : (int)ms;
    info->variant = h.type == FLIC_TYPE_FLI ? FLIC_FLI : FLIC_FLC;
    info->stamp_width = f->stamp.storage ? f->stamp.width : 0;
    info->stamp_height = f->stamp.storage ? f->stamp.height : 0;
    return FLIC_OK;
}

extern "C" int flic_get_header(const flic_file* f, flic_header* header) {
    if (!f || !header) return FLIC_E_ARGUMENT;
    const FlicHeader& h = f->header;
    header->type = h.type;
    header->depth = h.depth;
    header->speed = h.speed > 0x7FFFFFFFu ? 0x7FFFFFFF : (int)h.speed;
    header->size = h.size;
    header->image_bytes = (int64_t)flicImageBytes(&h);
    return FLIC_OK;
}

namespace {

// The page into the caller's rows (only those whose byte in rows is not 0,
// with rows) and its palette.
int readPage(flic_file* f, int page, uint8_t* indices, ptrdiff_t stride, uint8_t palette[768],
             const uint8_t* rows) {
    if (!f || !indices) return FLIC_E_ARGUMENT;
    int32_t width = f->header.width;
    if (stride < width && -stride < width) return FLIC_E_ARGUMENT;
    int rc = libflic::decodePage(f, page);
    if (rc == FLIC_OK) rc = libflic::codeOf(copyImage(&f->record->bitmap, width, f->header.height, indices, stride, rows));
    if (rc == FLIC_OK && palette) libflic::paletteBytes(f->record->bitmap.paletteHandle, palette);
    return rc;
}

}  // namespace

extern "C" int flic_read_page(flic_file* f, int page, uint8_t* indices, ptrdiff_t stride, uint8_t palette[768]) {
    return readPage(f, page, indices, stride, palette, nullptr);
}

// Copies the rows the record changed in since the last call and forgets
// them; after a failure every row is copied next time.
extern "C" int flic_read_page_changes(flic_file* f, int page, uint8_t* indices, ptrdiff_t stride,
                                      uint8_t palette[768], uint8_t* changed) {
    if (!f) return FLIC_E_ARGUMENT;
    const size_t height = static_cast<size_t>(f->header.height);
    int rc = readPage(f, page, indices, stride, palette, f->touched);
    if (rc == FLIC_E_ARGUMENT) return rc;  // nothing read, nothing written
    if (rc != FLIC_OK) {
        markAllRows(f);
        return rc;
    }
    if (changed) std::memcpy(changed, f->touched, height);
    std::memset(f->touched, 0, height);
    return FLIC_OK;
}

extern "C" void flic_close(flic_file* f) {
    if (!f) return;
    delete[] f->touched;
    if (f->stamp.storage) closeRecordBitmap(&f->stamp);
    closeDecodeRecord(f->record);
    if (f->handle >= 0) krnFileClose(f->handle);
    delete f;
}
