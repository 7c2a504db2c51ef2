// color_reduce.cpp -- maps every pixel to the nearest colour of a table
// (squared RGB distance, lowest index on ties) and gives the result the
// table as its palette.
#include <cstring>
#include <vector>

#include "imgkernel/bitmap_util.h"
#include "imgkernel/internal.h"

namespace {

// Makes an 8-bit bitmap from an indexed or 3-byte-per-pixel one by replacing each pixel with the
// index of its nearest table colour. krnBitmapColorReduce checks its arguments, takes a palette
// and new storage, and has reduceIndexed or reduceTrueColor fill that storage. Both get their
// answers from Nearest and differ in how they avoid repeating its linear search. The destination
// record is replaced only after the pixels are done, so it may be the source itself.
struct Nearest {
    const KrnRgbQuad* table;
    int32_t count;

    uint8_t operator()(int32_t blue, int32_t green, int32_t red) const {
        int32_t best = 0;
        int32_t bestDistance = INT32_MAX;
        for (int32_t i = 0; i < count; ++i) {
            int32_t db = blue - table[i].blue, dg = green - table[i].green, dr = red - table[i].red;
            int32_t d = db * db + dg * dg + dr * dr;
            // Strictly less, so the earliest of equal entries wins. The largest distance is 3 x
            // 255 x 255 = 195075, well inside int32_t.
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
                if (d == 0) break;
            }
        }
        return static_cast<uint8_t>(best);
    }
};

// 8-bit source: one lookup per pixel through a map of all 256 indices,
// built from the source palette (indices it does not define read as grey).
void reduceIndexed(const KrnBitmap& src, uint8_t* out, int32_t outRow, const Nearest& nearest) {
    KrnRgbQuad colors[256];
    // Without a palette nothing is defined, so the whole map is grey: index 200 is matched as 200,
    // 200, 200.
    int32_t defined = src.paletteHandle ? krn::paletteEntries(src.paletteHandle, colors) : 0;
    uint8_t map[256];
    for (int32_t i = 0; i < 256; ++i)
        map[i] = i < defined ? nearest(colors[i].blue, colors[i].green, colors[i].red) : nearest(i, i, i);
    for (int32_t y = 0; y < src.height; ++y) {
        const uint8_t* in = src.storage + int64_t(y) * src.bytesPerRow;
        uint8_t* o = out + int64_t(y) * outRow;
        for (int32_t x = 0; x < src.width; ++x) o[x] = map[in[x]];
    }
}

// 24-bit source: a direct-mapped cache of recent colours in front of the search.
void reduceTrueColor(const KrnBitmap& src, uint8_t* out, int32_t outRow, const Nearest& nearest) {
    constexpr uint32_t kSlots = 4096;
    // Keys fill only the low 24 bits, so no pixel can equal this and the first use of a slot is a
    // miss.
    constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    std::vector<uint32_t> keys(kSlots, kEmpty);
    std::vector<uint8_t> values(kSlots);
    for (int32_t y = 0; y < src.height; ++y) {
        const uint8_t* in = src.storage + int64_t(y) * src.bytesPerRow;
        uint8_t* o = out + int64_t(y) * outRow;
        for (int32_t x = 0; x < src.width; ++x, in += 3) {
            uint32_t key = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16;
            // The product wraps at 32 bits and its top 12 bits pick the slot, 0 to 4095; key 1
            // lands in slot 2531. The shift must change along with kSlots.
            uint32_t slot = (key * 2654435761u) >> 20;
            // The full colour is compared, so two colours sharing a slot evict each other and cost
            // a new search, but never give a wrong index.
            if (keys[slot] != key) {
                keys[slot] = key;
                values[slot] = nearest(in[0], in[1], in[2]);
            }
            o[x] = values[slot];
        }
    }
}

}  // namespace

int32_t KRN_CALL krnBitmapColorReduce(KrnBitmap* source, KrnBitmap* destination, int32_t bitsPerPixel,
                                      uint32_t flags, const KrnRgbQuad* table, int32_t reserved1,
                                      int32_t colorCount, int32_t reserved2, int32_t reserved3) {
    (void)flags;
    (void)reserved1;
    (void)reserved2;
    (void)reserved3;
    if (krn::enter()) return KRN_ERR_FAULT;
    if (!source || !destination || bitsPerPixel != 8 || !table || colorCount < 1 || colorCount > 256)
        return KRN_ERR_ARGUMENT;
    // Checked before any pixel is read, as the loops step through storage by the record's own
    // bytesPerRow and height.
    if (krn::usableBytes(source) == 0) return KRN_ERR_STATE;
    int32_t row = 0;
    size_t bytes = 0;
    int32_t rc = krn::geometry(source->width, source->height, 8, &row, &bytes);
    if (rc != 1) return rc;
    KrnPalette* palette = krn::internPalette(table, colorCount);
    uint8_t* storage = palette ? krn::allocStorage(bytes) : nullptr;
    if (!storage) {
        // The palette may have been obtained when the storage was not, so its reference is given
        // back; the destination is still unchanged.
        krn::releasePalette(palette);
        return KRN_ERR_NO_MEMORY;
    }
    Nearest nearest{table, colorCount};
    if (source->bitsPerPixel == 8)
        reduceIndexed(*source, storage, row, nearest);
    else
        reduceTrueColor(*source, storage, row, nearest);

    KrnBitmap result = *source;
    // The count belongs to the destination record, not to the pixels, so accesses begun on it can
    // still be ended in balance.
    result.accessCount = destination->accessCount;
    result.bitsPerPixel = 8;
    result.bytesPerRow = row;
    result.storage = storage;
    result.paletteHandle = palette;
    result.flags &= ~KRN_BITMAP_PALETTE_FLAG;
    // Released only now because the loops above read the source's storage, which is also the
    // destination's when both are one record.
    krn::releaseStorage(source == destination ? source->storage : destination->storage);
    // If the old palette is the same one as the new, the reference taken above keeps it alive
    // through this release.
    krn::releasePalette(destination->paletteHandle);
    *destination = result;
    return 1;
}
