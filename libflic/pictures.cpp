// pictures.cpp -- a page as RGBA, and the postage stamp.
#include "libflic/file.h"
#include "libflic/internal.h"

#include <cstdlib>
#include <cstring>

#include "decode/pixel_rows.h"

namespace {

// Rows of an 8-bit bitmap through the colours as RGBA: each colour made
// once as its 4 bytes, each pixel one 4-byte store.
int putRgba(KrnBitmap* bitmap, const uint8_t colors[FLIC_PALETTE_BYTES], uint8_t* rgba, ptrdiff_t stride,
            uint8_t* row) {
    uint32_t pixel[256];
    for (int i = 0; i < 256; ++i) {
        // Copied as bytes rather than shifted into a word, so memory holds red, green, blue, alpha
        // on either byte order; alpha is 255, opaque.
        const uint8_t bytes[4] = {colors[3 * i], colors[3 * i + 1], colors[3 * i + 2], 255};
        std::memcpy(&pixel[i], bytes, 4);
    }
    for (int32_t r = 0; r < bitmap->height; ++r) {
        int rc = libflic::codeOf(fetchRow(bitmap, row, r, bitmap->width));
        if (rc != FLIC_OK) return rc;
        // A negative stride steps towards lower addresses, so rgba is the top row's address in
        // either direction.
        uint8_t* out = rgba + r * stride;
        for (int32_t x = 0; x < bitmap->width; ++x) std::memcpy(out + 4 * x, &pixel[row[x]], 4);
    }
    return FLIC_OK;
}

}  // namespace

// Decoding through decodePage moves the shared record on, but the rows it marks in f->touched stay
// marked for the next flic_read_page_changes.
extern "C" int flic_read_page_rgba(flic_file* f, int page, uint8_t* rgba, ptrdiff_t stride) {
    if (!f || !rgba) return FLIC_E_ARGUMENT;
    ptrdiff_t least = 4 * static_cast<ptrdiff_t>(f->header.width);
    // Either sign will do if the size holds a row: at width 320, 1280 and -1280 pass, 1279 and
    // -1279 do not.
    if (stride < least && -stride < least) return FLIC_E_ARGUMENT;
    int rc = libflic::decodePage(f, page);
    if (rc != FLIC_OK) return rc;
    uint8_t colors[FLIC_PALETTE_BYTES];
    // Taken after the decode, since the frames stepped through can change the palette.
    libflic::paletteBytes(f->record->bitmap.paletteHandle, colors);
    uint8_t* row = static_cast<uint8_t*>(std::malloc(f->header.width));
    if (!row) return FLIC_E_NO_MEMORY;
    rc = putRgba(&f->record->bitmap, colors, rgba, stride, row);
    std::free(row);
    return rc;
}

extern "C" int flic_read_stamp(flic_file* f, uint8_t* indices, ptrdiff_t stride, uint8_t palette[768]) {
    if (!f || !indices) return FLIC_E_ARGUMENT;
    // Without pixels there is only the reason readStamp stored at the open.
    if (!f->stamp.storage) return f->stampResult;
    int32_t width = f->stamp.width;
    if (stride < width && -stride < width) return FLIC_E_ARGUMENT;
    for (int32_t r = 0; r < f->stamp.height; ++r) {
        int rc = libflic::codeOf(fetchRow(&f->stamp, indices + r * stride, r, width));
        if (rc != FLIC_OK) return rc;
    }
    // Reached only once every row is copied, so a failed read leaves palette untouched.
    if (palette) libflic::paletteBytes(f->stamp.paletteHandle, palette);
    return FLIC_OK;
}
