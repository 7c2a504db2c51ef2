// header_update.cpp -- in-place upkeep of the file header and the writing
// of frame headers.
#include "flic/flic_io.h"

// Adjusts frames and size by the code, then copies the six fields of a
// record over them (frame added or removed, or fields set).
static void applyHeaderUpdate(FlicHeader* h, uint32_t n, FlicHeaderUpdate code, const FlicHeaderValues* values) {
    // Returning here leaves the frame count alone and values unread, even when a record is passed.
    if (code == FLT_HDR_SIZE_GROWN) {
        h->size += n;
        return;
    }
    if (code == FLT_HDR_FRAME_ADDED) {
        // This count lasts only when values is null, since a record's own frames replaces it
        // below. The size change stays either way, because the record carries no size.
        h->frames = (uint16_t)(h->frames + 1);
        h->size += n;
    } else if (code == FLT_HDR_FRAME_REMOVED) {
        h->frames = (uint16_t)(h->frames - 1);
        h->size -= n;
    } else if (code != FLT_HDR_FIELDS_SET) {
        return;
    }
    if (!values) return;
    h->frames = values->frames;
    h->width = values->width;
    h->height = values->height;
    h->speed = values->speed;
    h->oframe1 = values->oframe1;
    h->oframe2 = values->oframe2;
}

// A failure returns at once and leaves the file position wherever the failed step put it; only
// success brings it back.
int32_t updateHeader(int32_t file, uint32_t n, FlicHeaderUpdate code, const FlicHeaderValues* values) {
    int32_t position = krnFileSeek(file, 0, KRN_SEEK_CUR);
    if (position < 0) return FLT_ERR_READ;
    FlicHeader header;
    if (flicReadHeader(file, &header) != FLT_SUCCESS) return FLT_ERR_READ;
    applyHeaderUpdate(&header, n, code, values);
    uint8_t bytes[FLIC_HEADER_SIZE];
    flicHeaderPack(&header, bytes);
    int32_t rc = flicSeekTo(file, 0, FLT_ERR_WRITE);
    if (rc != FLT_SUCCESS) return rc;
    if (krnFileWrite(file, bytes, FLIC_HEADER_SIZE) != FLIC_HEADER_SIZE) return FLT_ERR_WRITE;
    // The new header is already written by now, so FLT_ERR_READ from here means a lost position,
    // not an unchanged file.
    rc = flicSeekTo(file, (uint32_t)position, FLT_ERR_READ);
    if (rc != FLT_SUCCESS) return rc;
    return FLT_SUCCESS;
}

void headerValuesOf(const FlicHeader* header, uint16_t frames, FlicHeaderValues* values) {
    values->frames = frames;
    values->width = header->width;
    values->height = header->height;
    values->speed = header->speed;
    values->oframe1 = header->oframe1;
    values->oframe2 = header->oframe2;
}

// The sign of change picks the code: -300 goes as FLT_HDR_FRAME_REMOVED with n = 300, and 0 goes
// as a frame added, so without values the count still rises by one.
int32_t updateHeaderBy(int32_t file, int64_t change, const FlicHeaderValues* values) {
    if (change >= 0) return updateHeader(file, (uint32_t)change, FLT_HDR_FRAME_ADDED, values);
    return updateHeader(file, (uint32_t)-change, FLT_HDR_FRAME_REMOVED, values);
}

// Writes at the file's current position. The size has to include these 16 bytes, since locateFrame
// walks from frame to frame by it.
int32_t writeFrameHeader(uint32_t size, uint16_t type, uint16_t chunks, int32_t file) {
    FlicFrameHeader frame = {size, type, chunks, 0, 0, 0, 0};
    uint8_t bytes[FLIC_FRAME_HEADER_SIZE];
    flicFrameHeaderPack(&frame, bytes);
    if (krnFileWrite(file, bytes, FLIC_FRAME_HEADER_SIZE) != FLIC_FRAME_HEADER_SIZE) return FLT_ERR_WRITE;
    return FLT_SUCCESS;
}
