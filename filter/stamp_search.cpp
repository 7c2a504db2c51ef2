// stamp_search.cpp -- finding the first BYTE_RUN image of a file for an
// FPS_XLAT256 stamp. The walk only moves forward and takes at most
// `frames` steps, so a hostile file cannot make it loop.
#include "filter/stamp_translate.h"

// Moves *at forward by size bytes and seeks there. A size that would not
// move past the header it belongs to, or past what a seek can reach, is
// FLT_ERR_FORMAT.
static int32_t skipForward(int32_t file, uint32_t* at, uint32_t size, uint32_t least) {
    if (size < least || size > 0x7FFFFFFFu - *at) return FLT_ERR_FORMAT;
    *at += size;
    if (krnFileSeek(file, (int32_t)*at, KRN_SEEK_SET) < 0) return FLT_ERR_READ;
    return FLT_SUCCESS;
}

// Looks through one frame's sub-chunks, *at being the first of them.
static int32_t searchFrame(int32_t file, uint16_t chunks, uint32_t* at, int32_t* found) {
    for (uint16_t i = 0; i < chunks; ++i) {
        FlicChunkHeader chunk;
        if (flicReadChunkHeader(file, &chunk) != FLT_SUCCESS) return FLT_ERR_FORMAT;
        if (chunk.type == BYTE_RUN) {
            *found = 1;
            return FLT_SUCCESS;
        }
        int32_t rc = skipForward(file, at, chunk.size, FLIC_CHUNK_HEADER_SIZE);
        if (rc != FLT_SUCCESS) return rc;
    }
    return FLT_SUCCESS;
}

int32_t findFirstByteRun(const FlicHeader* header, int32_t file, int32_t* found) {
    uint32_t at = FLIC_HEADER_SIZE;
    *found = 0;
    if (krnFileSeek(file, (int32_t)at, KRN_SEEK_SET) < 0) return FLT_ERR_READ;
    uint32_t step = 0;
    while (step < header->frames && !*found) {
        FlicFrameHeader frame;
        if (flicReadFrameHeader(file, &frame) != FLT_SUCCESS) return FLT_ERR_READ;
        // A prefix chunk directly after the header is not a frame: passing
        // it over takes no step, or a one-frame file never reaches frame 0.
        if (frame.type != PREFIX_TYPE || at != FLIC_HEADER_SIZE) ++step;
        int32_t rc;
        if (frame.type == FRAME_TYPE) {
            at += FLIC_FRAME_HEADER_SIZE;
            rc = searchFrame(file, frame.chunks, &at, found);
        } else {
            rc = skipForward(file, &at, frame.size, FLIC_FRAME_HEADER_SIZE);
        }
        if (rc != FLT_SUCCESS) return rc;
    }
    return FLT_SUCCESS;
}
