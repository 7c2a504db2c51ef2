// delta_fli.cpp -- the DELTA_FLI sub-chunk over the rows from the first to
// the last changed one, each line coded by packDeltaFliLine, and the
// marking of a step's changed rows.
#include "pack/pack_internal.h"

#include <string.h>

#include "encode/writer_support.h"
#include "flic/flic_io.h"

int32_t markChangedRows(const KrnBitmap* before, const KrnBitmap* after, uint8_t* changed) {
    int32_t n = 0;
    for (int32_t r = 0; r < after->height; ++r) {
        changed[r] = memcmp(packRow(before, r), packRow(after, r), (size_t)after->width) != 0;
        n += changed[r];
    }
    return n;
}

// The lines of rows first to first + lines - 1, written to file; *bytes is
// their size. 0 when a line would need more packets than its count byte
// holds, or a write failed (*rc).
static int32_t putLines(const DeltaStep* d, int32_t first, int32_t lines, int32_t file, uint32_t* bytes, int32_t* rc) {
    const KrnBitmap* after = d->after;
    LineBatch batch = lineBatch(d->line, after->width, file);
    *rc = FLT_SUCCESS;
    for (int32_t r = first; r < first + lines; ++r) {
        uint8_t* at = batchRoom(&batch);
        if (!at) {
            *rc = FLT_ERR_WRITE;
            return 0;
        }
        uint32_t n = 1;
        if (!d->changed[r]) at[0] = 0;  // no packet
        else n = packDeltaFliLine(packRow(d->before, r), packRow(after, r), after->width, at, d->work);
        if (n == 0) return 0;
        batchTake(&batch, n);
    }
    *bytes = batch.total;
    *rc = batchFlush(&batch);
    return *rc == FLT_SUCCESS;
}

int32_t writeDeltaFliChunk(const DeltaStep* d, int32_t file, uint32_t* size) {
    int32_t first = 0, last = d->after->height - 1;
    while (first <= last && !d->changed[first]) ++first;
    while (last >= first && !d->changed[last]) --last;
    if (last < first) first = 0;
    uint16_t lines = (uint16_t)(last < first ? 0 : last - first + 1);
    uint32_t total = FLIC_CHUNK_HEADER_SIZE + 4;
    int32_t start = filePosition(file);
    if (start < 0) return FLT_ERR_SEEK;
    int32_t rc = flicSeekTo(file, (uint32_t)start + total, FLT_ERR_SEEK);
    if (rc != FLT_SUCCESS) return rc;
    uint32_t bytes = 0;
    if (!putLines(d, first, lines, file, &bytes, &rc)) return rc != FLT_SUCCESS ? rc : FLT_ERR_SIZE;
    total += bytes;
    rc = flicSeekTo(file, (uint32_t)start, FLT_ERR_SEEK);
    if (rc != FLT_SUCCESS) return rc;
    if (flicWriteChunkHeader(file, total, DELTA_FLI) != FLT_SUCCESS) return FLT_ERR_WRITE;
    if (writeWord(file, (uint16_t)first) != FLT_SUCCESS || writeWord(file, lines) != FLT_SUCCESS) return FLT_ERR_WRITE;
    *size = total;
    return flicSeekTo(file, (uint32_t)start + total, FLT_ERR_SEEK);
}
