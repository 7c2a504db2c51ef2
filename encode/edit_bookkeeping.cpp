// edit_bookkeeping.cpp -- frame sizes, file cutting and header records for
// the in-place edits.
#include "encode/edit_support.h"
#include "flic/flic_io.h"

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
    // A cut only shortens: at or past the end there is nothing stale to drop,
    // and a zero-length write there would grow the file.
    int32_t end = krnFileSeek(file, 0, KRN_SEEK_END);
    if (end < 0) return FLT_ERR_SEEK;
    if (offset >= (uint32_t)end) return FLT_SUCCESS;
    return truncateFileAt(file, offset, FLT_ERR_SEEK);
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
