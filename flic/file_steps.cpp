// file_steps.cpp -- the records read and written at the file position,
// absolute seeks, steps forward by a stored size and over a frame's
// sub-chunks, with the failure code each caller reports.
#include "flic/flic_io.h"

int32_t flicSeekTo(int32_t file, uint64_t offset, int32_t failure) {
    // Tested before the cast below, which would turn 0x80000000 into a negative position.
    if (offset > FLIC_LAST_OFFSET) return failure;
    return krnFileSeek(file, (int32_t)offset, KRN_SEEK_SET) == (int32_t)offset ? FLT_SUCCESS : failure;
}

int32_t flicStepOffset(uint32_t* at, uint32_t size, uint32_t least, int32_t bad) {
    // Comparing with the room left, not with a sum, keeps 32-bit arithmetic from wrapping: at
    // 0x7FFFFFF0 a size of 15 passes and 16 is refused. *at itself must not exceed
    // FLIC_LAST_OFFSET.
    if (size < least || size > (uint32_t)FLIC_LAST_OFFSET - *at) return bad;
    *at += size;
    return FLT_SUCCESS;
}

int32_t flicStepForward(int32_t file, uint32_t* at, uint32_t size, uint32_t least, int32_t bad) {
    int32_t rc = flicStepOffset(at, size, least, bad);
    // A refused size leaves both *at and the file position alone; after a failed seek *at has
    // already moved.
    return rc == FLT_SUCCESS ? flicSeekTo(file, *at, FLT_ERR_READ) : rc;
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
        // A stored size counts from the chunk's own header, where *at still points although the
        // read moved the file 6 bytes on. A chunk at 144 of size 20 puts the next header at 164.
        int32_t rc = flicStepForward(file, at, chunk->size, FLIC_CHUNK_HEADER_SIZE, FLT_ERR_FORMAT);
        if (rc != FLT_SUCCESS) return rc;
    }
    // Running out of sub-chunks is no failure: the caller tells it by *found still being 0.
    return FLT_SUCCESS;
}

int32_t flicReadHeader(int32_t file, FlicHeader* header) {
    uint8_t bytes[FLIC_HEADER_SIZE];
    int32_t rc = flicSeekTo(file, 0, FLT_ERR_READ);
    if (rc != FLT_SUCCESS) return rc;
    // A file shorter than the header ends here, so *header is filled from 128 whole bytes or not
    // touched.
    if (krnFileRead(file, bytes, FLIC_HEADER_SIZE) != FLIC_HEADER_SIZE) return FLT_ERR_READ;
    flicHeaderUnpack(bytes, header);
    return FLT_SUCCESS;
}

int32_t flicReadFrameHeader(int32_t file, FlicFrameHeader* frame) {
    uint8_t bytes[FLIC_FRAME_HEADER_SIZE];
    // No seek comes first: the caller has placed the file, and success leaves it at what follows
    // the header.
    if (krnFileRead(file, bytes, FLIC_FRAME_HEADER_SIZE) != FLIC_FRAME_HEADER_SIZE) return FLT_ERR_READ;
    flicFrameHeaderUnpack(bytes, frame);
    return FLT_SUCCESS;
}

int32_t flicReadChunkHeader(int32_t file, FlicChunkHeader* chunk) {
    uint8_t bytes[FLIC_CHUNK_HEADER_SIZE];
    if (krnFileRead(file, bytes, FLIC_CHUNK_HEADER_SIZE) != FLIC_CHUNK_HEADER_SIZE) return FLT_ERR_READ;
    flicChunkHeaderUnpack(bytes, chunk);
    return FLT_SUCCESS;
}

int32_t flicWriteChunkHeader(int32_t file, uint32_t size, uint16_t type) {
    uint8_t bytes[FLIC_CHUNK_HEADER_SIZE];
    FlicChunkHeader c = {size, type};
    flicChunkHeaderPack(&c, bytes);
    if (krnFileWrite(file, bytes, FLIC_CHUNK_HEADER_SIZE) != FLIC_CHUNK_HEADER_SIZE) return FLT_ERR_WRITE;
    return FLT_SUCCESS;
}
