// edit_bookkeeping.cpp -- header records, frame sizes and file cutting for
// the in-place edits.
#include "encode/edit_support.h"

void headerValuesOf(const FlicHeader* header, uint16_t frames, FlicHeaderValues* values) {
    values->frames = frames;
    values->width = header->width;
    values->height = header->height;
    values->speed = header->speed;
    values->oframe1 = header->oframe1;
    values->oframe2 = header->oframe2;
}

int32_t updateHeaderBy(int32_t file, int64_t change, const FlicHeaderValues* values) {
    if (change >= 0) return updateHeader(file, (uint32_t)change, FLT_HDR_FRAME_ADDED, values);
    return updateHeader(file, (uint32_t)-change, FLT_HDR_FRAME_REMOVED, values);
}

// The end of the file is asked first, so a failed read is told apart from
// a frame that is not there (a file without a ring frame). Bytes that are
// no frame header, such as padding left after the last frame, count as no
// frame: their first four bytes are no size to count out of the header.
int32_t frameSizeAt(int32_t file, uint32_t offset, uint32_t* size) {
    *size = 0;
    int32_t end = krnFileSeek(file, 0, KRN_SEEK_END);
    if (end < 0) return FLT_ERR_SEEK;
    if ((uint64_t)offset + FLIC_FRAME_HEADER_SIZE > (uint64_t)(uint32_t)end) return FLT_SUCCESS;
    uint32_t room = (uint32_t)end - offset;
    int32_t rc = flicSeekTo(file, offset, FLT_ERR_SEEK);
    if (rc != FLT_SUCCESS) return rc;
    FlicFrameHeader frame;
    if (flicReadFrameHeader(file, &frame) != FLT_SUCCESS) return FLT_ERR_READ;
    int32_t isFrame = flicIsFrameType(frame.type) && frame.size >= FLIC_FRAME_HEADER_SIZE && frame.size <= room;
    *size = isFrame ? frame.size : 0;
    return FLT_SUCCESS;
}

int32_t cutFileAt(int32_t file, uint32_t offset) {
    uint8_t none = 0;
    // A cut only shortens: at or past the end there is nothing stale to drop,
    // and a zero-length write there would grow the file.
    int32_t end = krnFileSeek(file, 0, KRN_SEEK_END);
    if (end < 0) return FLT_ERR_SEEK;
    if (offset >= (uint32_t)end) return FLT_SUCCESS;
    int32_t rc = flicSeekTo(file, offset, FLT_ERR_SEEK);
    if (rc != FLT_SUCCESS) return rc;
    return krnFileWrite(file, &none, 0) < 0 ? FLT_ERR_WRITE : FLT_SUCCESS;
}

int32_t ringFrameEnd(const FlicHeader* header, int32_t file, uint32_t* end) {
    uint32_t ring = 0, size = 0;
    int32_t rc = locateFrame(header->frames, header, file, &ring);
    if (rc == FLT_SUCCESS) rc = frameSizeAt(file, ring, &size);
    if (rc != FLT_SUCCESS) return rc;
    if ((uint64_t)ring + size > FLIC_LAST_OFFSET) return FLT_ERR_SEEK;
    *end = ring + size;
    return FLT_SUCCESS;
}

int32_t cutAfterRingFrame(const FlicHeader* header, int32_t file) {
    uint32_t end = 0;
    int32_t rc = ringFrameEnd(header, file, &end);
    return rc == FLT_SUCCESS ? cutFileAt(file, end) : rc;
}

void pageEditValues(const FlicHeader* header, uint16_t frames, int32_t page, uint32_t before, uint32_t stampSize,
                    FlicHeaderValues* values) {
    headerValuesOf(header, frames, values);
    if (page == 1) values->oframe2 = before + copyFrameSize(header) + stampSize;
}
