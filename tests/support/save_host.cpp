// save_host.cpp -- the test host's save side (see save_host.h).
#include "support/save_host.h"

#include <cstring>

namespace savehost {

// Plays the host in a save: it holds a page's pixels and colours, fills the argument block and
// answers the module's callbacks. fillSaveArgs passes the SavePage's address as hostParam1;
// savePrepare and saveRow turn it back into the page, and savePrepare also stores it in the host
// value, where saveRelease finds it. The callbacks count their calls in the page and take their
// planned failures from it, so a test sets those fields before the save and reads the counts
// after.
SavePage::SavePage(int32_t width, int32_t height, bool bottomUp) : palette(768) {
    std::memset(&bitmap, 0, sizeof bitmap);
    std::memset(&info, 0, sizeof info);
    if (krnBitmapInit(&bitmap, width, height, 8) == 1) krnBitmapAllocate(&bitmap, 1);
    bitmap.rowOrder = bottomUp ? 2 : 0;
    Bytes grey(768);
    for (int i = 0; i < 768; ++i) grey[static_cast<size_t>(i)] = static_cast<uint8_t>(i / 3);
    setPalette(grey);
}

SavePage::~SavePage() { krnBitmapFree(&bitmap); }

static int32_t storedRow(const KrnBitmap& b, int32_t line) { return b.rowOrder == 2 ? b.height - 1 - line : line; }

void SavePage::setLine(int32_t line, const Bytes& pixels) {
    krnBitmapPutRow(&bitmap, pixels.data(), storedRow(bitmap, line), bitmap.width);
}

Bytes SavePage::line(int32_t line) {
    Bytes row(static_cast<size_t>(bitmap.width));
    krnBitmapGetRow(&bitmap, row.data(), storedRow(bitmap, line), bitmap.width);
    return row;
}

// pixels needs width * height bytes, rows from the top down without padding: line y is the bytes
// from w * y up to w * (y + 1).
void SavePage::setImage(const Bytes& pixels) {
    size_t w = static_cast<size_t>(bitmap.width);
    for (int32_t y = 0; y < bitmap.height; ++y)
        setLine(y, Bytes(pixels.begin() + static_cast<long>(w * y), pixels.begin() + static_cast<long>(w * (y + 1))));
}

Bytes SavePage::image() {
    Bytes all;
    for (int32_t y = 0; y < bitmap.height; ++y) {
        Bytes row = line(y);
        all.insert(all.end(), row.begin(), row.end());
    }
    return all;
}

// Keeps three copies of the colours in step: palette, the colour table in info and the bitmap's
// own palette. rgb768 must hold all 768 bytes, as entry 255 reads bytes 765 to 767.
void SavePage::setPalette(const Bytes& rgb768) {
    palette = rgb768;
    info.width = bitmap.width;
    info.height = bitmap.height;
    info.colorCount = 256;
    for (int i = 0; i < 256; ++i) {
        info.colorTable[i].red = rgb768[static_cast<size_t>(3 * i)];
        info.colorTable[i].green = rgb768[static_cast<size_t>(3 * i + 1)];
        info.colorTable[i].blue = rgb768[static_cast<size_t>(3 * i + 2)];
        info.colorTable[i].reserved = 0;
    }
    krnBitmapSetPalette(&bitmap, krnPaletteCreate(info.colorTable, 256));
    bitmap.flags &= ~KRN_BITMAP_PALETTE_FLAG;
}

void SavePage::fillRandom(uint32_t seed) {
    Bytes pixels(static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height));
    // A xorshift generator, which would give nothing but zeros from a state of 0; the 1 added
    // gives seed 0 the state 1, and its first pixel is 32.
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& p : pixels) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        p = static_cast<uint8_t>(x >> 8);
    }
    setImage(pixels);
}

void fillSaveArgs(FltSaveArgs* args, SavePage* page, const std::string& fileName, SaveMode mode, int32_t pageNumber,
                  KrnBitmap* stampSource) {
    std::memset(args, 0, sizeof *args);
    // Only the pointer is stored, so fileName, like page, must outlive the use of args; a
    // temporary string would leave it dangling.
    args->fileName = fileName.c_str();
    args->bitmap = &page->bitmap;
    args->bitsPerPixel = 8;
    args->format = FLT_FORMAT_FLC;
    args->hostParam1 = reinterpret_cast<uintptr_t>(page);
    args->hostParam2 = 0x5A5A;
    args->pageNumber = pageNumber;
    args->prepareCallback = savePrepare;
    args->releaseCallback = saveRelease;
    args->rowCallback = saveRow;
    args->stampSource = stampSource;
    if (mode == SaveMode::Append) args->flags |= FLT_SAVE_APPEND;
    if (mode == SaveMode::Replace) args->modeBits = FLT_MODE_REPLACE;
    if (mode == SaveMode::Insert) args->modeBits = FLT_MODE_INSERT;
}

// Hands out the request bitmap (already fitted to an existing file by the
// module) or preparedBitmap, and the page's colour table.
int32_t FLT_CALL savePrepare(KrnBitmap* bitmap, KrnBitmap** pageBitmap, int32_t bitsPerPixel, uint32_t* flags,
                             uintptr_t* hostValue, int32_t one, uintptr_t hostParam1, uintptr_t hostParam2,
                             FltPageInfo** pageInfo) {
    (void)flags;
    (void)one;
    (void)hostParam2;
    SavePage* page = reinterpret_cast<SavePage*>(hostParam1);
    // Counted, and the host value set, before any refusal, so that a release after a failed
    // prepare still finds its page.
    ++page->prepareCalls;
    *hostValue = hostParam1;
    if (page->prepareResult < 1 || bitsPerPixel != 8) return page->prepareResult < 1 ? page->prepareResult : 0;
    *pageBitmap = page->preparedBitmap ? page->preparedBitmap : bitmap;
    // The bitmap handed out may differ in size from the one setPalette measured, so the size is
    // taken again.
    page->info.width = (*pageBitmap)->width;
    page->info.height = (*pageBitmap)->height;
    *pageInfo = &page->info;
    return 1;
}

// Copies stored row rowIndex of the page bitmap.
int32_t FLT_CALL saveRow(KrnBitmap* bitmap, KrnBitmap* pageBitmap, uint8_t* buffer, int32_t rowIndex,
                         int32_t rowCount, uint32_t flags, uintptr_t hostParam1, uintptr_t hostParam2,
                         FltPageInfo* pageInfo) {
    (void)bitmap;
    (void)hostParam2;
    (void)pageInfo;
    SavePage* page = reinterpret_cast<SavePage*>(hostParam1);
    // Counts from 0, so a failRowCall of 0 fails the first row. The failing call is still recorded
    // in rowsAsked.
    int32_t call = page->rowCalls++;
    page->rowsAsked.push_back(rowIndex);
    page->flagsSeen = flags;
    if (call == page->failRowCall) return page->rowFailResult;
    if (!pageBitmap || rowCount != 1) return 0;
    int32_t r = krnBitmapGetRow(pageBitmap, buffer, rowIndex, pageBitmap->width);
    // Only a full row succeeds: for a width of 8, a result of 8 gives 1, 5 gives 0 and a negative
    // code is passed on.
    return r == pageBitmap->width ? 1 : (r < 0 ? r : 0);
}

// The page stays owned by the SavePage; releasing forgets the page places
// (the third value is kept, so a second release still counts).
int32_t FLT_CALL saveRelease(KrnBitmap* bitmap, KrnBitmap** pageBitmap, uint32_t* flags, uintptr_t* hostValue,
                             FltPageInfo** pageInfo) {
    (void)bitmap;
    (void)flags;
    SavePage* page = reinterpret_cast<SavePage*>(*hostValue);
    if (!page) return 1;
    ++page->releaseCalls;
    // Must be read before the places are cleared below. A prepare told to refuse never set the
    // page info, so its absence is accepted then.
    page->releaseSawPrepared = *pageInfo == &page->info || page->prepareResult < 1;
    *pageBitmap = nullptr;
    *pageInfo = nullptr;
    return 1;
}

}  // namespace savehost
