// ring_frame.cpp -- the frame after the last counted one that turns the
// last image (the page being saved) back into the first.
#include "decode/decode.h"
#include "encode/encode.h"
#include "encode/writer_support.h"

int32_t writeRingFrame(FltSaveArgs* request, FlicDecodeRecord* record, FltPageInfo* pageInfo,
                       KrnBitmap* pageBitmap, const FlicHeader* header, int32_t file) {
    uint32_t ring = 0, d = 0;
    int32_t result = locateFrame(header->frames, header, file, &ring);
    if (result != FLT_SUCCESS) return result;
    if (seekToOffset(file, ring) != FLT_SUCCESS) return FLT_ERR_SEEK;
    // Provisional headers, so the place is taken before frame 0 is decoded.
    result = writeFrameHeader(16, FRAME_TYPE, 1, file);
    if (result != FLT_SUCCESS) return result;
    if (flicWriteChunkHeader(file, 0, DELTA_FLC) != FLT_SUCCESS) return FLT_ERR_WRITE;
    result = decodeFrames(header, file, record, 1, 0);
    if (result != FLT_SUCCESS) return result;
    if (seekToOffset(file, ring + FLIC_FRAME_HEADER_SIZE) != FLT_SUCCESS) return FLT_ERR_SEEK;
    result = writeDeltaFrame(request, pageInfo, pageBitmap, record, &d, file);
    if (result != FLT_SUCCESS) return result;
    if (seekToOffset(file, ring) != FLT_SUCCESS) return FLT_ERR_SEEK;
    result = writeFrameHeader(FLIC_FRAME_HEADER_SIZE + d, FRAME_TYPE, 1, file);
    if (result != FLT_SUCCESS) return result;
    return updateHeader(file, FLIC_FRAME_HEADER_SIZE + d, FLT_HDR_SIZE_GROWN, 0);
}
