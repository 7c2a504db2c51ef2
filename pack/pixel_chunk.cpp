// pixel_chunk.cpp -- the pixel sub-chunk of a packed frame: every candidate
// of the frame's kind that a cheap bound does not rule out is measured, and
// the smallest written; none when the image did not change.
//
// Whole images are measured in memory; a delta, measured first, by writing it
// where the chunk goes, so it is kept as it stands when it wins and written
// over otherwise. Bytes a shorter chunk leaves behind are overwritten by the
// next frame or cut off when the file is finished.
#include "pack/pack_internal.h"

#include <string.h>

#include "encode/encode.h"
#include "encode/writer_support.h"
#include "flic/flic_io.h"

typedef struct PixelStep {
    PackSession* s;
    FlicDecodeRecord* before;
    FlicDecodeRecord* after;
    DeltaStep delta;
} PixelStep;

enum { NOT_POSSIBLE = 0xFFFFFFFFu };

// A reader that wants 10 bytes left in the frame whenever it starts a
// sub-chunk refuses a frame that ends with a shorter one (an empty delta, a
// BLACK chunk, a tiny image), so the pixel chunk, which ends every frame, is
// padded to that size: every reader goes to a sub-chunk's end by its size.
// Ring frames, which such readers never reach, stay as the module writes them.
enum { MIN_LAST_CHUNK = 10 };

typedef struct PixelCandidate {
    uint16_t type;
    /* 1 when a cheap bound or sample says the candidate will not be
     * smaller than size bytes, so the measure is spared; null for none. */
    int32_t (*unlikely)(const PixelStep* step, uint32_t size);
    /* Its size; a delta is written at the current position to find it. */
    int32_t (*measure)(const PixelStep* step, uint32_t* size);
    /* Writes it whole at the current position; null for the written ones. */
    int32_t (*write)(const PixelStep* step, uint32_t size);
} PixelCandidate;

static int32_t measureCopy(const PixelStep* step, uint32_t* size) {
    uint64_t n = (uint64_t)(uint32_t)step->after->bitmap.width * (uint32_t)step->after->bitmap.height;
    *size = n + FLIC_CHUNK_HEADER_SIZE > FLIC_LAST_OFFSET ? NOT_POSSIBLE : (uint32_t)(n + FLIC_CHUNK_HEADER_SIZE);
    return FLT_SUCCESS;
}

enum { MAX_BYTE_RUN_PACKET = 127 };

// The pixels of x + 1 to x + 8 that differ from the one before each.
static uint32_t edgesOfEight(const uint8_t* row, int32_t x) {
    uint64_t a, b;
    memcpy(&a, row + x, sizeof a);
    memcpy(&b, row + x + 1, sizeof b);
    uint64_t d = a ^ b;  // a byte not 0 where neighbours differ
    d |= d >> 4;
    d |= d >> 2;
    d |= d >> 1;
    return (uint32_t)(((d & 0x0101010101010101u) * 0x0101010101010101u) >> 56);
}

// A BYTE_RUN line is at least its count byte and a byte for every stretch
// of equal pixels, and at least one two-byte packet every 127 pixels.
static uint32_t byteRunLineBound(const uint8_t* row, int32_t width) {
    uint32_t stretches = 1;
    int32_t x = 0;
    for (; x + 9 <= width; x += 8) stretches += edgesOfEight(row, x);
    for (++x; x < width; ++x) stretches += row[x] != row[x - 1];
    uint32_t packets = 2u * (((uint32_t)width + MAX_BYTE_RUN_PACKET - 1) / MAX_BYTE_RUN_PACKET);
    return 1u + (stretches > packets ? stretches : packets);
}

// Row by row until the bound passes size.
static int32_t byteRunUnlikely(const PixelStep* step, uint32_t size) {
    const KrnBitmap* image = &step->after->bitmap;
    uint64_t total = FLIC_CHUNK_HEADER_SIZE;
    for (int32_t r = 0; r < image->height && total < size; ++r) total += byteRunLineBound(packRow(image, r), image->width);
    return total >= size;
}

// The image's BYTE_RUN lines, written to file (or only counted, file < 0);
// *bytes is their size.
static int32_t putByteRunLines(const PixelStep* step, int32_t file, uint64_t* bytes) {
    const KrnBitmap* image = &step->after->bitmap;
    LineBatch batch = lineBatch(step->s->line, image->width, file);
    *bytes = 0;
    for (int32_t r = 0; r < image->height; ++r) {
        uint8_t* at = batchRoom(&batch);
        if (!at) return FLT_ERR_WRITE;
        uint32_t n = packByteRunLine(packRow(image, r), image->width, at, step->s->work);
        batchTake(&batch, n);
        *bytes += n;
    }
    return batchFlush(&batch);
}

static int32_t measureByteRun(const PixelStep* step, uint32_t* size) {
    uint64_t bytes = 0;
    int32_t rc = putByteRunLines(step, -1, &bytes);
    uint64_t total = FLIC_CHUNK_HEADER_SIZE + bytes;
    *size = total > FLIC_LAST_OFFSET ? NOT_POSSIBLE : (uint32_t)total;
    return rc;
}

static int32_t measureBlack(const PixelStep* step, uint32_t* size) {
    const KrnBitmap* image = &step->after->bitmap;
    *size = FLIC_CHUNK_HEADER_SIZE;
    for (int32_t r = 0; r < image->height; ++r) {
        const uint8_t* row = packRow(image, r);
        for (int32_t x = 0; x < image->width; ++x)
            if (row[x] != 0) {
                *size = NOT_POSSIBLE;
                return FLT_SUCCESS;
            }
    }
    return FLT_SUCCESS;
}

// A delta that turns out unwritable (a DELTA_FLI line of a wide image
// with more packets than its count byte holds) is no candidate.
static int32_t measureDeltaFli(const PixelStep* step, uint32_t* size) {
    int32_t rc = writeDeltaFliChunk(&step->delta, step->s->out, size);
    if (rc == FLT_ERR_SIZE) *size = NOT_POSSIBLE;
    return rc == FLT_ERR_SIZE ? FLT_SUCCESS : rc;
}

// DELTA_FLC in an FLC, after the byte delta: sampled, counted, and written
// only when it wins.
static int32_t deltaFlcUnlikely(const PixelStep* step, uint32_t size) {
    (void)size;
    return !deltaFlcMayBeatFli(&step->delta);
}

static int32_t countDeltaFlc(const PixelStep* step, uint32_t* size) {
    return measureDeltaFlcChunk(&step->delta, size);
}

static int32_t writeDeltaFlc(const PixelStep* step, uint32_t size) {
    uint32_t written = 0;
    int32_t rc = writeDeltaFlcChunk(&step->delta, step->s->out, &written);
    return rc == FLT_SUCCESS && written != size ? FLT_ERR_WRITE : rc;
}

static int32_t writeBlack(const PixelStep* step, uint32_t size) {
    return flicWriteChunkHeader(step->s->out, size, BLACK);
}

static int32_t writeByteRun(const PixelStep* step, uint32_t size) {
    if (flicWriteChunkHeader(step->s->out, size, BYTE_RUN) != FLT_SUCCESS) return FLT_ERR_WRITE;
    uint64_t bytes = 0;
    int32_t rc = putByteRunLines(step, step->s->out, &bytes);
    return rc == FLT_SUCCESS && bytes + FLIC_CHUNK_HEADER_SIZE != size ? FLT_ERR_WRITE : rc;
}

static int32_t writeCopy(const PixelStep* step, uint32_t size) {
    PageRows rows;
    initImageRows(&rows, &step->after->bitmap, step->after->colors);
    if (flicWriteChunkHeader(step->s->out, size, FLI_COPY) != FLT_SUCCESS) return FLT_ERR_WRITE;
    return writeCopyRows(&rows, step->s->out);
}

static const PixelCandidate kByteRun = {BYTE_RUN, byteRunUnlikely, measureByteRun, writeByteRun};
static const PixelCandidate kCopy = {FLI_COPY, 0, measureCopy, writeCopy};
static const PixelCandidate kBlack = {BLACK, 0, measureBlack, writeBlack};
static const PixelCandidate kDeltaFli = {DELTA_FLI, 0, measureDeltaFli, 0};
static const PixelCandidate kDeltaFlc = {DELTA_FLC, deltaFlcUnlikely, countDeltaFlc, writeDeltaFlc};

typedef struct CandidateList {
    const PixelCandidate* items[5];
    int32_t count;
} CandidateList;

// Frame 0 is always a BYTE_RUN image, where postage stamps of the
// translated kind look for it; the ring frame is always a delta. Every
// reader takes each pixel chunk in either variant, so an FLC frame is a
// DELTA_FLI too unless the word delta is smaller. The order breaks ties:
// the byte delta first (the usual winner, written as it is measured), a
// whole image last.
static CandidateList candidatesFor(uint16_t type, PackFrameKind kind) {
    CandidateList list = {{0, 0, 0, 0, 0}, 0};
    if (kind == PACK_FIRST) {
        list.items[list.count++] = &kByteRun;
        return list;
    }
    list.items[list.count++] = &kDeltaFli;
    if (type == FLIC_TYPE_FLC) list.items[list.count++] = &kDeltaFlc;
    if (kind == PACK_RING) return list;
    list.items[list.count++] = &kBlack;
    list.items[list.count++] = &kByteRun;
    list.items[list.count++] = &kCopy;
    return list;
}

// Pads the chunk of `size` bytes at start to MIN_LAST_CHUNK bytes and
// leaves the target at its end.
static int32_t padChunk(int32_t file, uint32_t start, uint16_t type, uint32_t* size) {
    static const uint8_t zeros[MIN_LAST_CHUNK] = {0};
    if (*size >= MIN_LAST_CHUNK) return flicSeekTo(file, start + *size, FLT_ERR_SEEK);
    int32_t rc = flicSeekTo(file, start + *size, FLT_ERR_SEEK);
    if (rc != FLT_SUCCESS) return rc;
    uint32_t pad = MIN_LAST_CHUNK - *size;
    if (krnFileWrite(file, zeros, pad) != (int32_t)pad) return FLT_ERR_WRITE;
    rc = flicSeekTo(file, start, FLT_ERR_SEEK);
    if (rc != FLT_SUCCESS) return rc;
    if (flicWriteChunkHeader(file, MIN_LAST_CHUNK, type) != FLT_SUCCESS) return FLT_ERR_WRITE;
    *size = MIN_LAST_CHUNK;
    return flicSeekTo(file, start + MIN_LAST_CHUNK, FLT_ERR_SEEK);
}

int32_t writePixelChunk(PackSession* s, PackFrameKind kind, FlicDecodeRecord* before, FlicDecodeRecord* after,
                        uint32_t* size) {
    PixelStep step = {s, before, after, {&before->bitmap, &after->bitmap, s->changed, s->line, s->work}};
    *size = 0;
    if (kind != PACK_FIRST && markChangedRows(&before->bitmap, &after->bitmap, s->changed) == 0)
        return FLT_SUCCESS;  // equal images: no pixel chunk
    CandidateList list = candidatesFor(s->type, kind);
    int32_t start = filePosition(s->out);
    if (start < 0) return FLT_ERR_SEEK;
    int32_t best = -1, written = -1;
    uint32_t bestSize = NOT_POSSIBLE;
    for (int32_t i = 0; i < list.count; ++i) {
        uint32_t n = NOT_POSSIBLE;
        if (list.items[i]->unlikely && best >= 0 && list.items[i]->unlikely(&step, bestSize)) continue;
        int32_t rc = list.items[i]->measure(&step, &n);
        if (rc != FLT_SUCCESS) return rc;
        if (!list.items[i]->write) written = i;
        if (n < bestSize) best = i, bestSize = n;
    }
    if (best < 0) return FLT_ERR_SIZE;
    int32_t rc = FLT_SUCCESS;
    if (best != written) {
        rc = flicSeekTo(s->out, (uint32_t)start, FLT_ERR_SEEK);
        if (rc == FLT_SUCCESS) rc = list.items[best]->write(&step, bestSize);
    }
    if (rc != FLT_SUCCESS) return rc;
    *size = bestSize;
    if (kind == PACK_RING) return flicSeekTo(s->out, (uint32_t)start + bestSize, FLT_ERR_SEEK);  // read by no such reader
    return padChunk(s->out, (uint32_t)start, list.items[best]->type, size);
}
