// delta_frame.cpp -- a DELTA_FLC sub-chunk whose lines turn the page, as the
// host delivers it, into the image held in a decode record.
//
// The k-th row asked of the page is the k-th line of the payload, so it
// is compared with record line k: for a bottom-up page (rowOrder 2) the
// page's index height - 1 - k holds image line k, and the two stay in step.
#include "decode/pixel_rows.h"
#include "encode/encode.h"
#include "encode/writer_support.h"
#include "flic/flic_io.h"

enum { MAX_LINE_SKIP = 16384 };

typedef struct DeltaBuffers {
    uint8_t* page;     /* the page's row; holds the change marks afterwards */
    uint8_t* packets;
    uint8_t* record;   /* the record's row */
} DeltaBuffers;

static void freeDeltaBuffers(DeltaBuffers* b) {
    if (b->page) krnMemFree(b->page);
    if (b->packets) krnMemFree(b->packets);
    if (b->record) krnMemFree(b->record);
}

static int32_t allocDeltaBuffers(DeltaBuffers* b, uint32_t rowBytes) {
    b->page = (uint8_t*)krnMemAlloc(rowBytes);
    b->packets = (uint8_t*)krnMemAlloc(DELTA_BUFFER_ROWS * rowBytes);
    b->record = (uint8_t*)krnMemAlloc(rowBytes);
    if (b->page && b->packets && b->record) return FLT_SUCCESS;
    freeDeltaBuffers(b);
    return FLT_ERR_NO_MEMORY;
}

// Line-skip words for k unchanged rows, each skipping at most 16384
// (0xC000), so the top two bits always stay 11.
static int32_t writeLineSkips(int32_t file, uint32_t k, uint32_t* d) {
    while (k > 0) {
        uint32_t part = k > MAX_LINE_SKIP ? (uint32_t)MAX_LINE_SKIP : k;
        if (writeWord(file, (uint16_t)(0x10000u - part)) != FLT_SUCCESS) return FLT_ERR_WRITE;
        *d += 2;
        k -= part;
    }
    return FLT_SUCCESS;
}

// One line record after the skips: last-pixel word (lastPixel >= 0), packet
// count and packets.
static int32_t writeLineRecord(int32_t file, int32_t lastPixel, uint16_t count, const uint8_t* packets,
                               uint32_t bytes, uint32_t* d) {
    if (lastPixel >= 0 && writeWord(file, (uint16_t)(0x8000 + lastPixel)) != FLT_SUCCESS) return FLT_ERR_WRITE;
    if (writeWord(file, count) != FLT_SUCCESS) return FLT_ERR_WRITE;
    if (bytes && krnFileWrite(file, packets, bytes) != (int32_t)bytes) return FLT_ERR_WRITE;
    *d += (lastPixel >= 0 ? 4u : 2u) + bytes;
    return FLT_SUCCESS;
}

typedef struct DeltaState {
    uint32_t d;        /* sub-chunk bytes so far */
    uint16_t lines;    /* line records written */
    uint32_t unchanged;
} DeltaState;

// Compares the k-th row and writes its line record when it changed.
static int32_t deltaRow(const PageRows* page, FlicDecodeRecord* record, DeltaBuffers* b, int32_t k,
                        DeltaState* s, int32_t file) {
    int32_t w = page->width;
    int32_t result = fetchPageRow(page, b->page, pageRowIndex(page, k));
    if (result != FLT_SUCCESS) return result;
    result = fetchRow(&record->bitmap, b->record, k, w);
    if (result != FLT_SUCCESS) return result;
    int32_t lastPixel = (w & 1) && b->page[w - 1] != b->record[w - 1] ? b->record[w - 1] : -1;
    uint32_t bytes = 0;
    uint16_t count = 0;
    if (!encodeDeltaLine(b->page, b->record, w, b->packets, &bytes, &count) && lastPixel < 0) {
        ++s->unchanged;
        return FLT_SUCCESS;
    }
    ++s->lines;
    result = writeLineSkips(file, s->unchanged, &s->d);
    s->unchanged = 0;
    if (result != FLT_SUCCESS) return result;
    return writeLineRecord(file, lastPixel, count, b->packets, bytes, &s->d);
}

// Seeks back to the start, writes the chunk header and line count, and
// returns to the end.
static int32_t patchDeltaHeader(int32_t file, uint32_t start, const DeltaState* s) {
    int32_t end = filePosition(file);
    if (end < 0) return FLT_ERR_SEEK;
    int32_t result = flicSeekTo(file, start, FLT_ERR_SEEK);
    if (result != FLT_SUCCESS) return result;
    if (flicWriteChunkHeader(file, s->d, DELTA_FLC) != FLT_SUCCESS) return FLT_ERR_WRITE;
    if (writeWord(file, s->lines) != FLT_SUCCESS) return FLT_ERR_WRITE;
    return flicSeekTo(file, (uint32_t)end, FLT_ERR_SEEK);
}

int32_t writeDeltaFrame(const PageRows* page, FlicDecodeRecord* record, uint32_t* size, int32_t file) {
    int32_t start = filePosition(file);
    if (start < 0) return FLT_ERR_SEEK;
    if (krnFileSeek(file, FLIC_CHUNK_HEADER_SIZE, KRN_SEEK_CUR) != start + FLIC_CHUNK_HEADER_SIZE)
        return FLT_ERR_SEEK;
    if (writeWord(file, 0) != FLT_SUCCESS) return FLT_ERR_WRITE;
    DeltaBuffers b = {0, 0, 0};
    if (allocDeltaBuffers(&b, page->rowBytes) != FLT_SUCCESS) return FLT_ERR_NO_MEMORY;
    DeltaState s = {8, 0, 0};
    int32_t result = FLT_SUCCESS;
    for (int32_t k = 0; k < page->height && result == FLT_SUCCESS; ++k)
        result = deltaRow(page, record, &b, k, &s, file);
    freeDeltaBuffers(&b);
    if (result != FLT_SUCCESS) return result;
    result = patchDeltaHeader(file, (uint32_t)start, &s);
    if (result == FLT_SUCCESS) *size = s.d;
    return result;
}
