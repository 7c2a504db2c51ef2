// delta_flc.cpp -- the DELTA_FLC sub-chunk of the packer: each changed row
// one line coded by packDeltaFlcLine, each stretch of unchanged rows before
// it passed with line-skip words; measured without writing, and a sample
// that says whether measuring it is worth while.
#include "pack/pack_internal.h"

#include <string.h>

#include "encode/writer_support.h"
#include "flic/flic_io.h"

// A line-skip word passes at most 16384 rows (0xC000), so its top two bits
// stay 11; 65535 rows take four of them, which PACK_LINE_BYTES leaves room
// for.
enum { MAX_LINE_SKIP = 16384 };

// The line-skip words for `rows` unchanged rows, put just before at;
// returns where they start.
static uint8_t* putLineSkips(uint8_t* at, uint32_t rows) {
    while (rows > 0) {
        uint32_t part = rows > MAX_LINE_SKIP ? (uint32_t)MAX_LINE_SKIP : rows;
        uint16_t word = (uint16_t)(0x10000u - part);
        at -= 2;
        at[0] = (uint8_t)word;
        at[1] = (uint8_t)(word >> 8);
        rows -= part;
    }
    return at;
}

// The lines of every changed row, each after the line-skip words of the
// unchanged rows before it, written to file (or only counted, file < 0);
// *bytes is their size, *lines their number.
static int32_t putLines(const DeltaStep* d, int32_t file, uint32_t* bytes, uint32_t* lines) {
    const KrnBitmap* after = d->after;
    LineBatch batch = lineBatch(d->line, after->width, file);
    uint32_t unchanged = 0;
    *bytes = *lines = 0;
    for (int32_t r = 0; r < after->height; ++r) {
        if (!d->changed[r]) {
            ++unchanged;
            continue;
        }
        uint8_t* at = batchRoom(&batch);
        if (!at) return FLT_ERR_WRITE;
        uint32_t skips = 2u * ((unchanged + MAX_LINE_SKIP - 1) / MAX_LINE_SKIP);
        uint32_t n = packDeltaFlcLine(packRow(d->before, r), packRow(after, r), after->width, at + skips, d->work);
        putLineSkips(at + skips, unchanged);
        batchTake(&batch, skips + n);
        unchanged = 0;
        ++*lines;
    }
    *bytes = batch.total;
    return batchFlush(&batch);
}

int32_t measureDeltaFlcChunk(const DeltaStep* d, uint32_t* size) {
    uint32_t bytes = 0, lines = 0;
    int32_t rc = putLines(d, -1, &bytes, &lines);
    *size = FLIC_CHUNK_HEADER_SIZE + 2 + bytes;
    return rc;
}

// Every sixteenth changed row is coded both ways; DELTA_FLC is measured
// when its lines there come within a sixteenth of the DELTA_FLI ones.
enum { SAMPLE_EVERY = 16 };

int32_t deltaFlcMayBeatFli(const DeltaStep* d) {
    uint64_t flc = 0, fli = 0;
    uint32_t changed = 0;
    int32_t w = d->after->width;
    for (int32_t r = 0; r < d->after->height; ++r) {
        if (!d->changed[r] || changed++ % SAMPLE_EVERY) continue;
        const uint8_t* a = packRow(d->before, r);
        const uint8_t* b = packRow(d->after, r);
        uint32_t byteLine = packDeltaFliLine(a, b, w, d->line, d->work);
        if (byteLine == 0) return 1;
        fli += byteLine;
        flc += 2u + packDeltaFlcLine(a, b, w, d->line, d->work);  // and, perhaps, a line-skip word
    }
    return flc * SAMPLE_EVERY <= fli * (SAMPLE_EVERY + 1);
}

int32_t writeDeltaFlcChunk(const DeltaStep* d, int32_t file, uint32_t* size) {
    int32_t start = filePosition(file);
    if (start < 0) return FLT_ERR_SEEK;
    uint32_t total = FLIC_CHUNK_HEADER_SIZE + 2;
    int32_t rc = flicSeekTo(file, (uint32_t)start + total, FLT_ERR_SEEK);
    uint32_t bytes = 0, lines = 0;
    if (rc == FLT_SUCCESS) rc = putLines(d, file, &bytes, &lines);
    if (rc != FLT_SUCCESS) return rc;
    total += bytes;
    rc = flicSeekTo(file, (uint32_t)start, FLT_ERR_SEEK);
    if (rc != FLT_SUCCESS) return rc;
    if (flicWriteChunkHeader(file, total, DELTA_FLC) != FLT_SUCCESS) return FLT_ERR_WRITE;
    if (writeWord(file, (uint16_t)lines) != FLT_SUCCESS) return FLT_ERR_WRITE;
    *size = total;
    return flicSeekTo(file, (uint32_t)start + total, FLT_ERR_SEEK);
}
