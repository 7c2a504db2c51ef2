// repeat_frames.cpp -- empty frames after the pages that show longer than
// the file's delay: each one a 16-byte frame header without sub-chunks,
// which leaves the image as it is.
#include "libflic/writing.h"

#include "flic/flic_format.h"
#include "flic/flic_io.h"

namespace {

enum { COPY_BLOCK = 64 * 1024 };

// The frame at *at of in, copied to the end of out; *at moves past it.
int32_t copyFrame(int32_t in, int32_t out, uint32_t* at, uint8_t* block) {
    FlicFrameHeader frame;
    int32_t rc = flicSeekTo(in, *at, FLT_ERR_READ);
    if (rc == FLT_SUCCESS) rc = flicReadFrameHeader(in, &frame);
    if (rc == FLT_SUCCESS) rc = flicSeekTo(in, *at, FLT_ERR_READ);
    if (rc != FLT_SUCCESS) return rc;
    if (frame.size < FLIC_FRAME_HEADER_SIZE) return FLT_ERR_FORMAT;
    for (uint32_t left = frame.size; left > 0;) {
        uint32_t n = left < COPY_BLOCK ? left : (uint32_t)COPY_BLOCK;
        if (krnFileRead(in, block, n) != (int32_t)n) return FLT_ERR_READ;
        if (krnFileWrite(out, block, n) != (int32_t)n) return FLT_ERR_WRITE;
        left -= n;
    }
    return flicStepForward(in, at, frame.size, FLIC_FRAME_HEADER_SIZE, FLT_ERR_FORMAT);
}

int32_t writeEmptyFrames(int32_t out, uint16_t count) {
    int32_t rc = FLT_SUCCESS;
    for (uint16_t i = 0; i < count && rc == FLT_SUCCESS; ++i)
        rc = writeFrameHeader(FLIC_FRAME_HEADER_SIZE, FRAME_TYPE, 0, out);
    return rc;
}

int32_t writeHeaderAt0(int32_t out, const FlicHeader* header) {
    uint8_t bytes[FLIC_HEADER_SIZE];
    flicHeaderPack(header, bytes);
    int32_t rc = flicSeekTo(out, 0, FLT_ERR_WRITE);
    if (rc == FLT_SUCCESS && krnFileWrite(out, bytes, sizeof bytes) != (int32_t)sizeof bytes) rc = FLT_ERR_WRITE;
    return rc;
}

// The pages' frames, each followed by its repeats, then the ring frame.
int32_t copyWithRepeats(int32_t in, int32_t out, FlicHeader* header, const uint16_t* repeats, int32_t pages,
                        uint8_t* block) {
    uint32_t at = flicFirstFrameOffset(header);
    uint32_t frames = 0;
    int32_t rc = writeHeaderAt0(out, header);
    for (int32_t k = 0; rc == FLT_SUCCESS && k <= pages; ++k) {
        rc = copyFrame(in, out, &at, block);
        // The second frame follows the first, whether a repeat or page 2.
        int32_t end = rc == FLT_SUCCESS && k == 0 ? krnFileSeek(out, 0, KRN_SEEK_CUR) : 0;
        if (end < 0) rc = FLT_ERR_SEEK;
        if (k == 0) header->oframe2 = (uint32_t)end;
        if (rc == FLT_SUCCESS && k < pages) {
            rc = writeEmptyFrames(out, repeats[k]);
            frames += 1u + repeats[k];
        }
    }
    if (rc != FLT_SUCCESS) return rc;
    int32_t end = krnFileSeek(out, 0, KRN_SEEK_CUR);
    if (end < 0) return FLT_ERR_SEEK;
    header->size = (uint32_t)end;
    header->frames = (uint16_t)frames;
    header->oframe1 = FLIC_HEADER_SIZE;
    return writeHeaderAt0(out, header);
}

}  // namespace

namespace libflic {

int32_t addRepeatFrames(const char* from, const char* to, const uint16_t* repeats, int32_t pages) {
    int32_t in = krnFileOpen(from, KRN_OPEN_READ, KRN_PERMISSION_READ);
    if (in < 0) return FLT_ERR_OPEN_READ;
    int32_t out = krnFileOpen(to, KRN_OPEN_CREATE, KRN_PERMISSION_WRITE);
    uint8_t* block = (uint8_t*)krnMemAlloc(COPY_BLOCK);
    FlicHeader header;
    int32_t rc = out < 0 ? FLT_ERR_OPEN : block ? flicReadHeader(in, &header) : FLT_ERR_NO_MEMORY;
    if (rc == FLT_SUCCESS && header.frames != pages) rc = FLT_ERR_FORMAT;
    if (rc == FLT_SUCCESS) rc = copyWithRepeats(in, out, &header, repeats, pages, block);
    if (block) krnMemFree(block);
    if (out >= 0) krnFileClose(out);
    krnFileClose(in);
    return rc;
}

}  // namespace libflic
