// save_new.cpp -- a freshly started FLC file made into a one-frame
// animation: frame 0 as BYTE_RUN with the palette (and a postage stamp when
// asked), then the ring frame; the file ends where the header's size says.
#include <string.h>

#include "encode/encode.h"
#include "encode/writer_support.h"
#include "flic/flic_io.h"

// Frame header (provisional), stamp chunk; the stamp is freed either way.
static int32_t writeFrameStart(KrnBitmap* stamp, int32_t hasStamp, int32_t file) {
    int32_t result = writeFrameHeader(0, FRAME_TYPE, hasStamp ? 3 : 2, file);
    if (result == FLT_SUCCESS && hasStamp) result = writeStampChunk(stamp, file);
    if (hasStamp) krnBitmapFree(stamp);
    return result;
}

// Colour chunk, then the BYTE_RUN chunk; *n gets the bytes of its lines
// and *b the offset of its header.
static int32_t writeFrameBody(const PageRows* page, uint32_t* b, uint32_t* n, int32_t file) {
    int32_t result = writeColorChunk(page->palette, file);
    if (result != FLT_SUCCESS) return result;
    int32_t at = filePosition(file);
    if (at < 0) return FLT_ERR_SEEK;
    *b = (uint32_t)at;
    if (flicWriteChunkHeader(file, 0, BYTE_RUN) != FLT_SUCCESS) return FLT_ERR_WRITE;
    return writeByteRunRows(page, n, file);
}

// Patches the frame header at f and the BYTE_RUN header at b.
static int32_t patchFrame0(uint32_t f, uint32_t b, uint32_t frameSize, uint16_t chunks, uint32_t n, int32_t file) {
    int32_t result = flicSeekTo(file, f, FLT_ERR_SEEK);
    if (result != FLT_SUCCESS) return result;
    result = writeFrameHeader(frameSize, FRAME_TYPE, chunks, file);
    if (result != FLT_SUCCESS) return result;
    result = flicSeekTo(file, b, FLT_ERR_SEEK);
    if (result != FLT_SUCCESS) return result;
    return flicWriteChunkHeader(file, n + FLIC_CHUNK_HEADER_SIZE, BYTE_RUN);
}

// The header as it stands once frame 0 is counted, for the ring frame.
static void ringHeaderCopy(const PageRows* page, FlicHeader* h) {
    flicNewHeader((uint16_t)page->width, (uint16_t)page->height, h);
    h->frames = 1;
}

// Ends the file at the header's size: a file saved over a longer one
// would otherwise keep the old bytes, which readers that walk frames to
// the end of the file take for frames.
static int32_t cutAtHeaderSize(int32_t file) {
    FlicHeader h;
    if (flicReadHeader(file, &h) != FLT_SUCCESS) return FLT_ERR_READ;
    return truncateFileAt(file, h.size, FLT_ERR_SEEK);
}

int32_t saveNewFile(const PageSave* save, FlicDecodeRecord* record, int32_t file) {
    const PageRows* page = save->rows;
    int32_t at = filePosition(file);
    if (at < 0) return FLT_ERR_SEEK;
    uint32_t f = (uint32_t)at, b = 0, n = 0, s = 0;
    KrnBitmap stamp;
    memset(&stamp, 0, sizeof stamp);
    int32_t hasStamp = save->stampSource != 0;
    if (hasStamp) {
        int32_t made = makePostageStamp(save->stampSource, &stamp);
        if (made != FLT_SUCCESS) return made;
        s = stampChunkSize(&stamp);
    }
    uint16_t chunks = hasStamp ? 3 : 2;
    int32_t result = writeFrameStart(&stamp, hasStamp, file);
    if (result == FLT_SUCCESS) result = writeFrameBody(page, &b, &n, file);
    int32_t end = result == FLT_SUCCESS ? filePosition(file) : -1;
    if (result == FLT_SUCCESS && end < 0) result = FLT_ERR_SEEK;
    if (result == FLT_SUCCESS) result = patchFrame0(f, b, PAGE_FRAME_OVERHEAD + s + n, chunks, n, file);
    if (result != FLT_SUCCESS) return result;

    // The page's frame delay is the file's speed, both in milliseconds.
    FlicHeaderValues values = {1, (uint16_t)page->width, (uint16_t)page->height, save->frameDelay,
                               FLIC_HEADER_SIZE, (uint32_t)end};
    result = updateHeader(file, PAGE_FRAME_OVERHEAD + s + n, FLT_HDR_FRAME_ADDED, &values);
    if (result != FLT_SUCCESS) return result;
    result = flicSeekTo(file, (uint32_t)end, FLT_ERR_SEEK);
    if (result != FLT_SUCCESS) return result;
    FlicHeader header;
    ringHeaderCopy(page, &header);
    result = writeRingFrame(page, record, &header, file);
    if (result != FLT_SUCCESS) return result;
    return cutAtHeaderSize(file);
}
