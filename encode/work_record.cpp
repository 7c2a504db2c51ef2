// work_record.cpp -- short-lived decode records for rebuilding images.
#include "encode/edit_support.h"

#include <string.h>

// Allocates a zeroed decode record with an 8-bit bitmap of the header's size, already open for
// access; closeWorkRecord ends that access and frees both.
int32_t openWorkRecord(const FlicHeader* header, FlicDecodeRecord** record) {
    FlicDecodeRecord* made = (FlicDecodeRecord*)krnBlockAlloc(sizeof(FlicDecodeRecord));
    *record = 0;
    if (!made) return FLT_ERR_NO_MEMORY;
    memset(made, 0, sizeof *made);
    int32_t rc = krnBitmapInit(&made->bitmap, header->width, header->height, 8);
    if (rc == KRN_SUCCESS) rc = krnBitmapAllocate(&made->bitmap, 1);
    if (rc == KRN_SUCCESS) rc = krnBitmapBeginAccess(&made->bitmap);
    if (rc != KRN_SUCCESS) {
        // This also runs when krnBitmapInit itself failed; the memset above ensures that the
        // bitmap it gets is not uninitialised memory.
        krnBitmapFree(&made->bitmap);
        krnBlockFree(made);
        return rc;
    }
    *record = made;
    return FLT_SUCCESS;
}

void closeWorkRecord(FlicDecodeRecord* record) {
    if (!record) return;
    krnBitmapEndAccess(&record->bitmap);
    krnBitmapFree(&record->bitmap);
    krnBlockFree(record);
}
