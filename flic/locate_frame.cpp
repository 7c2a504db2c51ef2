// locate_frame.cpp -- frame number to file offset, by walking frame sizes.
#include "flic/flic_io.h"

int32_t locateFrame(int32_t n, const FlicHeader* header, int32_t file, uint32_t* offset) {
    uint32_t at = flicFirstFrameOffset(header);
    int32_t saved = krnFileSeek(file, 0, KRN_SEEK_CUR);
    if (saved < 0) return FLT_ERR_READ;
    int32_t rc = flicSeekTo(file, at, FLT_ERR_READ);
    if (rc != FLT_SUCCESS) return rc;
    for (int32_t i = 0; i < n; ++i) {
        FlicFrameHeader frame;
        if (flicReadFrameHeader(file, &frame) != FLT_SUCCESS) return FLT_ERR_READ;
        // No real file has a frame below 16 bytes or one past what a seek
        // reaches: the walk refuses them rather than loop, rewind or wrap.
        rc = flicStepForward(file, &at, frame.size, FLIC_FRAME_HEADER_SIZE, FLT_ERR_READ);
        if (rc != FLT_SUCCESS) return rc;
    }
    rc = flicSeekTo(file, (uint32_t)saved, FLT_ERR_READ);
    if (rc != FLT_SUCCESS) return rc;
    *offset = at;
    return FLT_SUCCESS;
}
