// stamp_search.cpp -- finding the first BYTE_RUN image of a file for an
// FPS_XLAT256 stamp. The walk only moves forward and takes at most
// `frames` steps, so a hostile file cannot make it loop.
#include "decode/stamp_translate.h"
#include "flic/flic_io.h"

int32_t findFirstByteRun(const FlicHeader* header, int32_t file, int32_t* found) {
    uint32_t at = FLIC_HEADER_SIZE;
    *found = 0;
    int32_t rc = flicSeekTo(file, at, FLT_ERR_READ);
    uint32_t step = 0;
    while (rc == FLT_SUCCESS && step < header->frames && !*found) {
        FlicFrameHeader frame;
        if (flicReadFrameHeader(file, &frame) != FLT_SUCCESS) return FLT_ERR_READ;
        // A prefix chunk directly after the header is not a frame: passing
        // it over takes no step, or a one-frame file never reaches frame 0.
        if (frame.type != PREFIX_TYPE || at != FLIC_HEADER_SIZE) ++step;
        uint32_t frameStart = at;
        if (flicIsFrameType(frame.type)) {
            uint32_t chunkAt = at + FLIC_FRAME_HEADER_SIZE;
            FlicChunkHeader chunk;
            rc = flicFindSubChunk(file, frame.chunks, &chunkAt, BYTE_RUN, FLT_ERR_FORMAT, &chunk, found);
            if (rc != FLT_SUCCESS || *found) return rc;
        }
        // The next frame starts where this one's size says, as the decoder
        // and frame location step, so a pad byte after the sub-chunks is
        // passed over rather than read as a header.
        at = frameStart;
        rc = flicStepForward(file, &at, frame.size, FLIC_FRAME_HEADER_SIZE, FLT_ERR_FORMAT);
    }
    return rc;
}
