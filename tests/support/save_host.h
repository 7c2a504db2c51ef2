// save_host.h -- a small host for fltSave in tests: one page held as an
// 8-bit kernel bitmap with a 256-entry RGB palette, the save request that
// points at it, and the prepare, row and release callbacks with counters.
//
// Row numbering: the row callback's index i is stored row i of the page
// bitmap. A bottom-up page (rowOrder 2) keeps image line L at stored row
// height - 1 - L, so the module, asking from height - 1 down to 0, receives
// the image top line first. setLine / image() always speak image lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filter/filter_api.h"

namespace savehost {

using Bytes = std::vector<uint8_t>;

enum class SaveMode { Default, Append, Replace, Insert };

struct SavePage {
    KrnBitmap bitmap;          // the request bitmap and, by default, the page bitmap
    Bytes palette;             // 768 bytes: red, green, blue of each entry
    FltPageInfo info;          // handed to the module by prepareCallback

    // What the callbacks saw.
    int prepareCalls = 0;
    int rowCalls = 0;
    int releaseCalls = 0;
    std::vector<int32_t> rowsAsked;  // row indices in the order asked
    uint32_t flagsSeen = 0;          // the flags value of the last row call
    bool releaseSawPrepared = false; // release found the places prepare filled

    // Knobs for failure cases.
    int32_t prepareResult = 1;       // what prepareCallback returns
    int32_t failRowCall = -1;        // the n-th row call (0-based) returns rowFailResult
    int32_t rowFailResult = 0;
    KrnBitmap* preparedBitmap = nullptr;  // page bitmap handed out instead of the request bitmap

    // A width x height page, zero pixels, a grey ramp palette.
    SavePage(int32_t width, int32_t height, bool bottomUp = false);
    ~SavePage();
    SavePage(const SavePage&) = delete;
    SavePage& operator=(const SavePage&) = delete;

    int32_t width() const { return bitmap.width; }
    int32_t height() const { return bitmap.height; }
    // Image line `line` (0 = top), whatever the row order.
    void setLine(int32_t line, const Bytes& pixels);
    Bytes line(int32_t line);
    // All image lines top to bottom, width bytes each.
    void setImage(const Bytes& pixels);
    Bytes image();
    // Sets the palette (768 RGB bytes) in info and in the bitmap's palette handle.
    void setPalette(const Bytes& rgb768);
    // Fills the image with deterministic pseudo-random pixels from seed.
    void fillRandom(uint32_t seed);
};

// A save request for page: its bitmap, 8 bits, FLC, the three callbacks
// with hostParam1 = page, and the mode as flags / modeBits.
void fillSaveArgs(FltSaveArgs* args, SavePage* page, const std::string& fileName, SaveMode mode = SaveMode::Default,
                  int32_t pageNumber = 1, KrnBitmap* stampSource = nullptr);

int32_t FLT_CALL savePrepare(KrnBitmap* bitmap, KrnBitmap** pageBitmap, int32_t bitsPerPixel, uint32_t* flags,
                             uintptr_t* hostValue, int32_t one, uintptr_t hostParam1, uintptr_t hostParam2,
                             FltPageInfo** pageInfo);
int32_t FLT_CALL saveRow(KrnBitmap* bitmap, KrnBitmap* pageBitmap, uint8_t* buffer, int32_t rowIndex,
                         int32_t rowCount, uint32_t flags, uintptr_t hostParam1, uintptr_t hostParam2,
                         FltPageInfo* pageInfo);
int32_t FLT_CALL saveRelease(KrnBitmap* bitmap, KrnBitmap** pageBitmap, uint32_t* flags, uintptr_t* hostValue,
                             FltPageInfo** pageInfo);

}  // namespace savehost
