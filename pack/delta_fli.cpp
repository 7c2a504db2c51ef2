// delta_fli.cpp -- the DELTA_FLI sub-chunk over the rows from the first to
// the last changed one, each line coded by encodeDeltaFliLine.
#include "pack/pack_internal.h"

#include "encode/encode.h"
#include "encode/writer_support.h"
#include "flic/flic_io.h"

// The rows from first to last that differ between the two images; *first
// is past the height when none does.
static int32_t changedRows(KrnBitmap* before, KrnBitmap* after, uint8_t* rowA, uint8_t* rowB, int32_t* first,
                           int32_t* last) {
    *first = after->height;
    *last = -1;
    for (int32_t r = 0; r < after->height; ++r) {
        int32_t got = krnBitmapGetRow(before, rowA, r, before->width);
        if (got != before->width) return got < 0 ? got : FLT_ERR_READ;
        got = krnBitmapGetRow(after, rowB, r, after->width);
        if (got != after->width) return got < 0 ? got : FLT_ERR_READ;
        int32_t differs = 0;
        for (int32_t x = 0; x < after->width && !differs; ++x) differs = rowA[x] != rowB[x];
        if (!differs) continue;
        if (*first > r) *first = r;
        *last = r;
    }
    return FLT_SUCCESS;
}

int32_t writeDeltaFliChunk(KrnBitmap* before, KrnBitmap* after, uint8_t* rowA, uint8_t* rowB, uint8_t* line,
                           int32_t file, uint32_t* size) {
    int32_t first = 0, last = 0;
    int32_t rc = changedRows(before, after, rowA, rowB, &first, &last);
    if (rc != FLT_SUCCESS) return rc;
    if (last < 0) first = 0;
    uint16_t lines = (uint16_t)(last < 0 ? 0 : last - first + 1);
    uint32_t total = FLIC_CHUNK_HEADER_SIZE + 4;
    int32_t start = filePosition(file);
    if (start < 0) return FLT_ERR_SEEK;
    rc = flicSeekTo(file, (uint32_t)start + total, FLT_ERR_SEEK);
    if (rc != FLT_SUCCESS) return rc;
    for (int32_t r = first; r < first + lines; ++r) {
        int32_t got = krnBitmapGetRow(before, rowA, r, before->width);
        if (got == before->width) got = krnBitmapGetRow(after, rowB, r, after->width);
        if (got != after->width) return got < 0 ? got : FLT_ERR_READ;
        uint32_t n = encodeDeltaFliLine(rowA, rowB, after->width, line);
        if (n == 0) return FLT_ERR_SIZE;
        if (krnFileWrite(file, line, n) != (int32_t)n) return FLT_ERR_WRITE;
        total += n;
    }
    rc = flicSeekTo(file, (uint32_t)start, FLT_ERR_SEEK);
    if (rc != FLT_SUCCESS) return rc;
    if (flicWriteChunkHeader(file, total, DELTA_FLI) != FLT_SUCCESS) return FLT_ERR_WRITE;
    if (writeWord(file, (uint16_t)first) != FLT_SUCCESS || writeWord(file, lines) != FLT_SUCCESS) return FLT_ERR_WRITE;
    *size = total;
    return flicSeekTo(file, (uint32_t)start + total, FLT_ERR_SEEK);
}
