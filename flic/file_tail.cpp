// file_tail.cpp -- moves the bytes from one offset to the end of the file
// so that they start at another, through one 1024-byte buffer, and ends a
// file short.
//
// Every kernel result is checked: a failed seek or a read shorter than the
// bytes known to be there is FLT_ERR_READ, a short write FLT_ERR_WRITE, and
// the move stops at once. No block is written before it was read whole.
#include "flic/flic_io.h"

static const uint32_t TAIL_BLOCK = 1024;

int32_t truncateFileAt(int32_t file, uint32_t offset, int32_t seekFailure) {
    uint8_t none = 0;
    if (flicSeekTo(file, offset, seekFailure) != FLT_SUCCESS) return seekFailure;
    return krnFileWrite(file, &none, 0) == 0 ? FLT_SUCCESS : FLT_ERR_WRITE;
}

static uint32_t blockOf(uint32_t left) { return left < TAIL_BLOCK ? left : TAIL_BLOCK; }

// Reads c bytes at `at` and writes them at `dest`.
static int32_t moveBlock(int32_t file, uint8_t* buffer, uint32_t at, uint32_t dest, uint32_t c) {
    int32_t rc = flicSeekTo(file, at, FLT_ERR_READ);
    if (rc != FLT_SUCCESS) return rc;
    if (krnFileRead(file, buffer, c) != (int32_t)c) return FLT_ERR_READ;
    rc = flicSeekTo(file, dest, FLT_ERR_READ);
    if (rc != FLT_SUCCESS) return rc;
    if (krnFileWrite(file, buffer, c) != (int32_t)c) return FLT_ERR_WRITE;
    return FLT_SUCCESS;
}

// Front to back, then the file ends right after the moved tail.
static int32_t closeGap(int32_t file, uint32_t from, uint32_t to, uint32_t end, uint8_t* buffer) {
    while (from < end) {
        uint32_t c = blockOf(end - from);
        int32_t r = moveBlock(file, buffer, from, to, c);
        if (r != FLT_SUCCESS) return r;
        from += c;
        to += c;
    }
    return truncateFileAt(file, to, FLT_ERR_READ);
}

// Grows the file by d zero bytes, then moves the tail back to front.
static int32_t openGap(int32_t file, uint32_t from, uint32_t d, uint32_t end, uint8_t* buffer) {
    for (uint32_t i = 0; i < TAIL_BLOCK; ++i) buffer[i] = 0;
    int32_t rc = flicSeekTo(file, end, FLT_ERR_READ);
    if (rc != FLT_SUCCESS) return rc;
    for (uint32_t left = d; left > 0;) {
        uint32_t c = blockOf(left);
        if (krnFileWrite(file, buffer, c) != (int32_t)c) return FLT_ERR_WRITE;
        left -= c;
    }
    for (uint32_t r = end, t = end + d; r > from;) {
        uint32_t c = blockOf(r - from);
        int32_t result = moveBlock(file, buffer, r - c, t - c, c);
        if (result != FLT_SUCCESS) return result;
        r -= c;
        t -= c;
    }
    return FLT_SUCCESS;
}

int32_t shiftFileTail(int32_t file, uint32_t from, uint32_t to) {
    if (to == from) return FLT_SUCCESS;
    uint8_t buffer[TAIL_BLOCK];
    int32_t end = krnFileSeek(file, 0, KRN_SEEK_END);
    if (end < 0) return FLT_ERR_READ;
    // A start beyond the end has no tail to move.
    uint32_t e = (uint32_t)end < from ? from : (uint32_t)end;
    if (to < from) return closeGap(file, from, to, e, buffer);
    return openGap(file, from, to - from, e, buffer);
}
