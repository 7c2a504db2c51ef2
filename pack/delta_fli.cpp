// delta_fli.cpp -- the byte-oriented DELTA_FLI delta: the line encoder and
// the sub-chunk over the rows from the first to the last changed one.
//
// A line's packets each pass over unchanged columns (the skip byte) and
// then either repeat one byte (size -1 to -128) or copy bytes as they stand
// (size 1 to 127). A run of at least MIN_RUN equal bytes is a repeat packet;
// a gap of fewer than MIN_GAP unchanged columns stays inside a copy, which
// is cheaper than the two bytes of a new packet. So every packet but a run
// or a capped copy is followed by at least MIN_GAP unchanged columns, and an
// FLI line of at most 320 pixels never needs more than 255 packets.
#include "pack/pack_internal.h"

#include "encode/writer_support.h"

enum { MAX_SKIP = 255, MAX_COPY = 127, MAX_RUN = 128, MIN_RUN = 4, MIN_GAP = 3, MAX_PACKETS = 255 };

// Equal bytes of next from x on, up to MAX_RUN.
static int32_t runLength(const uint8_t* next, int32_t width, int32_t x) {
    int32_t n = 1;
    while (x + n < width && n < MAX_RUN && next[x + n] == next[x]) ++n;
    return n;
}

// Unchanged columns from x on, up to limit.
static int32_t gapLength(const uint8_t* previous, const uint8_t* next, int32_t width, int32_t x, int32_t limit) {
    int32_t n = 0;
    while (x + n < width && n < limit && previous[x + n] == next[x + n]) ++n;
    return n;
}

// The copy starting at a changed column x: it ends before a run worth its
// own packet, before a gap of MIN_GAP unchanged columns, at the row's end or
// at MAX_COPY bytes, and never with unchanged columns.
static int32_t copyLength(const uint8_t* previous, const uint8_t* next, int32_t width, int32_t x) {
    int32_t n = 1;
    while (x + n < width && n < MAX_COPY) {
        if (runLength(next, width, x + n) >= MIN_RUN) break;
        if (gapLength(previous, next, width, x + n, MIN_GAP) >= MIN_GAP) break;
        ++n;
    }
    while (previous[x + n - 1] == next[x + n - 1]) --n;  // unchanged columns at its end stay out
    return n;
}

uint32_t encodeDeltaFliLine(const uint8_t* previous, const uint8_t* next, int32_t width, uint8_t* line) {
    uint32_t at = 1, packets = 0;
    int32_t x = 0;
    for (;;) {
        int32_t skip = gapLength(previous, next, width, x, width);
        x += skip;
        if (x >= width) break;
        while (skip > MAX_SKIP) {  // a copy of nothing passes further
            line[at++] = MAX_SKIP;
            line[at++] = 0;
            ++packets;
            skip -= MAX_SKIP;
        }
        line[at++] = (uint8_t)skip;
        int32_t run = runLength(next, width, x);
        if (run >= MIN_RUN) {
            line[at++] = (uint8_t)(256 - run);
            line[at++] = next[x];
            x += run;
        } else {
            int32_t n = copyLength(previous, next, width, x);
            line[at++] = (uint8_t)n;
            for (int32_t i = 0; i < n; ++i) line[at++] = next[x + i];
            x += n;
        }
        ++packets;
    }
    line[0] = (uint8_t)packets;
    return packets > MAX_PACKETS ? 0 : at;
}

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
