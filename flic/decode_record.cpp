// decode_record.cpp -- decode records and the image bitmaps they and the
// stamp readers hold: made, opened for access, closed and released.
#include "flic/flic_io.h"

#include <string.h>

// Storage is asked for only once the init has succeeded. A failure of either step is returned with
// nothing freed here, so the release falls to the caller.
int32_t allocImageBitmap(KrnBitmap* bitmap, int32_t width, int32_t height) {
    int32_t rc = krnBitmapInit(bitmap, width, height, 8);
    if (rc == KRN_SUCCESS) rc = krnBitmapAllocate(bitmap, 1);
    return rc;
}

int32_t openRecordBitmap(KrnBitmap* bitmap, int32_t width, int32_t height) {
    int32_t rc = allocImageBitmap(bitmap, width, height);
    if (rc == KRN_SUCCESS) rc = krnBitmapBeginAccess(bitmap);
    // One release serves a failed init, allocation or access alike.
    if (rc != KRN_SUCCESS) krnBitmapFree(bitmap);
    return rc;
}

void closeRecordBitmap(KrnBitmap* bitmap) {
    krnBitmapEndAccess(bitmap);
    krnBitmapFree(bitmap);
}

int32_t openDecodeRecord(const FlicHeader* header, FlicDecodeRecord** record) {
    FlicDecodeRecord* made = (FlicDecodeRecord*)krnBlockAlloc(sizeof(FlicDecodeRecord));
    *record = 0;
    if (!made) return FLT_ERR_NO_MEMORY;
    // Zero bytes are the starting state the decoder relies on: framesDecoded 0, FLIC_IMAGE_NONE,
    // no resume place.
    memset(made, 0, sizeof *made);
    int32_t rc = openRecordBitmap(&made->bitmap, header->width, header->height);
    if (rc != KRN_SUCCESS) {
        krnBlockFree(made);
        // *record is still 0 here, so the caller never holds the freed block.
        return rc;
    }
    *record = made;
    return FLT_SUCCESS;
}

void closeDecodeRecord(FlicDecodeRecord* record) {
    if (!record) return;
    // The bitmap is part of the record's block, so it is closed before that block goes.
    closeRecordBitmap(&record->bitmap);
    krnBlockFree(record);
}
