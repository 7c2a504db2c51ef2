// stamp_translate.cpp -- an FPS_XLAT256 stamp: the first BYTE_RUN image,
// shrunk to the stamp's size and mapped through the stamp's table.
#include "decode/stamp_translate.h"
#include "decode/decode.h"
#include "decode/pixel_rows.h"
#include "flic/flic_io.h"

int32_t translateStampRows(KrnBitmap* stamp, int32_t width, int32_t height, const uint8_t table[256]) {
    // The buffer has the stamp's own width, so a stamp wider than 100
    // pixels is translated whole and nothing is stored past the buffer.
    uint8_t* row = (uint8_t*)krnMemAlloc((uint32_t)width);
    if (row == 0) return FLT_ERR_NO_MEMORY;
    int32_t rc = FLT_SUCCESS;
    for (int32_t r = 0; r < height && rc == FLT_SUCCESS; ++r) {
        rc = fetchRow(stamp, row, r, width);
        if (rc != FLT_SUCCESS) break;
        for (int32_t x = 0; x < width; ++x) row[x] = table[row[x]];
        rc = putRow(stamp, row, r, width);
    }
    krnMemFree(row);
    return rc;
}

// Gives the stamp fresh storage of the whole image's size and decodes the
// BYTE_RUN payload at the file position into it. After a failure the stamp
// holds no storage.
static int32_t decodeFullImage(const FlicHeader* header, int32_t file, KrnBitmap* stamp) {
    krnBitmapFree(stamp);
    int32_t rc = allocImageBitmap(stamp, header->width, header->height);
    if (rc != KRN_SUCCESS) return rc;
    rc = decodeByteRun(header->width, header->height, stamp, file);
    if (rc != FLT_SUCCESS) krnBitmapFree(stamp);
    return rc;
}

// Shrinks the decoded image to the stamp's size and translates it.
static int32_t shrinkAndTranslate(KrnBitmap* stamp, int32_t width, int32_t height, const uint8_t table[256]) {
    int32_t rc = krnBitmapResize(stamp, width, height, KRN_RESIZE_RESAMPLE);
    if (rc != KRN_SUCCESS) return rc;
    return translateStampRows(stamp, width, height, table);
}

int32_t buildTranslatedStamp(const FlicHeader* header, int32_t file, const uint8_t table[256], KrnBitmap* stamp,
                             int32_t width, int32_t height) {
    int32_t saved = krnFileSeek(file, 0, KRN_SEEK_CUR);
    int32_t found = 0;
    int32_t rc = saved < 0 ? FLT_ERR_READ : findFirstByteRun(header, file, &found);
    // Without a BYTE_RUN image there is nothing to translate: the stamp's
    // pixels would be made up, so the stamp is refused.
    if (rc == FLT_SUCCESS && !found) rc = FLT_ERR_FORMAT;
    if (rc != FLT_SUCCESS) {
        krnBitmapFree(stamp);
        return rc;
    }
    rc = decodeFullImage(header, file, stamp);
    if (rc != FLT_SUCCESS) return rc;
    rc = shrinkAndTranslate(stamp, width, height, table);
    if (rc == FLT_SUCCESS) rc = flicSeekTo(file, (uint32_t)saved, FLT_ERR_READ);
    if (rc != FLT_SUCCESS) krnBitmapFree(stamp);
    return rc;
}
