// ring_frame.cpp -- the frame after the last counted one that turns the
// last image (the page being saved) back into the first.
#include <string.h>

#include "decode/decode.h"
#include "encode/encode.h"
#include "encode/writer_support.h"
#include "flic/flic_io.h"

int32_t writeRingBody(const PageRows* page, FlicDecodeRecord* first, uint32_t ring, uint32_t* size, int32_t file) {
    // A player loops from the last frame straight to frame 1, so the first
    // image's colours must come back with its pixels; a palette that stays
    // the same needs no colour chunk and keeps the frame as small as ever.
    int32_t restore = memcmp(page->palette, first->colors, sizeof first->colors) != 0;
    uint32_t colorBytes = restore ? COLOR_CHUNK_SIZE : 0, d = 0;
    int32_t result = flicSeekTo(file, ring + FLIC_FRAME_HEADER_SIZE, FLT_ERR_SEEK);
    if (result != FLT_SUCCESS) return result;
    result = restore ? writeColorChunk(first->colors, file) : FLT_SUCCESS;
    if (result == FLT_SUCCESS) result = writeDeltaFrame(page, first, &d, file);
    if (result != FLT_SUCCESS) return result;
    *size = FLIC_FRAME_HEADER_SIZE + colorBytes + d;
    result = flicSeekTo(file, ring, FLT_ERR_SEEK);
    if (result != FLT_SUCCESS) return result;
    return writeFrameHeader(*size, FRAME_TYPE, restore ? 2 : 1, file);
}

int32_t writeRingFrame(const PageRows* page, FlicDecodeRecord* record, const FlicHeader* header, int32_t file) {
    uint32_t ring = 0, size = 0;
    int32_t result = locateFrame(header->frames, header, file, &ring);
    if (result != FLT_SUCCESS) return result;
    result = flicSeekTo(file, ring, FLT_ERR_SEEK);
    if (result != FLT_SUCCESS) return result;
    // Provisional headers, so the place is taken before frame 0 is decoded.
    result = writeFrameHeader(16, FRAME_TYPE, 1, file);
    if (result != FLT_SUCCESS) return result;
    if (flicWriteChunkHeader(file, 0, DELTA_FLC) != FLT_SUCCESS) return FLT_ERR_WRITE;
    result = decodeFrames(header, file, record, 1, 0);
    if (result != FLT_SUCCESS) return result;
    result = writeRingBody(page, record, ring, &size, file);
    if (result != FLT_SUCCESS) return result;
    return updateHeader(file, size, FLT_HDR_SIZE_GROWN, 0);
}
