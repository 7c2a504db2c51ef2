// file_steps.cpp -- absolute seeks, steps forward by a stored size and
// over a frame's sub-chunks, with the failure code each caller reports.
#include "flic/flic_format.h"

int32_t flicSeekTo(int32_t file, uint64_t offset, int32_t failure) {
    if (offset > FLIC_LAST_OFFSET) return failure;
    return krnFileSeek(file, (int32_t)offset, KRN_SEEK_SET) == (int32_t)offset ? FLT_SUCCESS : failure;
}

int32_t flicStepForward(int32_t file, uint32_t* at, uint32_t size, uint32_t least, int32_t bad) {
    if (size < least || size > (uint32_t)FLIC_LAST_OFFSET - *at) return bad;
    *at += size;
    return flicSeekTo(file, *at, FLT_ERR_READ);
}

int32_t flicFindSubChunk(int32_t file, uint16_t chunks, uint32_t* at, uint16_t type, int32_t shortRead,
                         FlicChunkHeader* chunk, int32_t* found) {
    *found = 0;
    for (uint16_t i = 0; i < chunks; ++i) {
        if (flicReadChunkHeader(file, chunk) != FLT_SUCCESS) return shortRead;
        if (chunk->type == type) {
            *found = 1;
            return FLT_SUCCESS;
        }
        int32_t rc = flicStepForward(file, at, chunk->size, FLIC_CHUNK_HEADER_SIZE, FLT_ERR_FORMAT);
        if (rc != FLT_SUCCESS) return rc;
    }
    return FLT_SUCCESS;
}
