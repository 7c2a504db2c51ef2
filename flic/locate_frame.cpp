// locate_frame.cpp -- frame number to file offset, by walking frame sizes.
#include "flic/flic_format.h"

int32_t locateFrame(int32_t n, const FlicHeader* header, int32_t file, uint32_t* offset) {
    uint32_t at = flicFirstFrameOffset(header);
    int32_t saved = krnFileSeek(file, 0, KRN_SEEK_CUR);
    if (saved < 0) return FLT_ERR_READ;
    if (krnFileSeek(file, (int32_t)at, KRN_SEEK_SET) < 0) return FLT_ERR_READ;
    for (int32_t i = 0; i < n; ++i) {
        FlicFrameHeader frame;
        if (flicReadFrameHeader(file, &frame) != FLT_SUCCESS) return FLT_ERR_READ;
        // A size below 16 would walk backwards or stand still, and one that
        // carries the offset past what a seek can reach would wrap: no real
        // file has either, and a hostile one must not loop or rewind.
        if (frame.size < FLIC_FRAME_HEADER_SIZE || frame.size > 0x7FFFFFFFu - at) return FLT_ERR_READ;
        at += frame.size;
        if (krnFileSeek(file, (int32_t)at, KRN_SEEK_SET) < 0) return FLT_ERR_READ;
    }
    if (krnFileSeek(file, saved, KRN_SEEK_SET) < 0) return FLT_ERR_READ;
    *offset = at;
    return FLT_SUCCESS;
}
