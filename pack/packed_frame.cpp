// packed_frame.cpp -- one frame of a packed file: [PSTAMP] [colours] pixels,
// the frame header patched once its size is known.
#include "pack/pack_internal.h"

#include <string.h>

#include "encode/encode.h"
#include "encode/writer_support.h"
#include "flic/flic_io.h"

// Writes a frame of the target as a header with a provisional size, then the optional stamp, the
// colours and the pixels, and goes back to fill in the header. Also here are the helpers beneath
// that: a block copy from the source file, the batch that gathers encoded lines into fewer writes,
// and access to image rows. Chunks are appended at the target's current position, so each step
// relies on the one before leaving it at its end.
enum { COPY_BLOCK = 4096 };

int32_t copySourceBytes(PackSession* s, uint32_t at, uint32_t size) {
    uint8_t block[COPY_BLOCK];
    int32_t rc = flicSeekTo(s->in, at, FLT_ERR_READ);
    if (rc != FLT_SUCCESS) return rc;
    // A size of 10000 goes in blocks of 4096, 4096 and 1808; a short read or write ends the copy
    // with an error.
    for (uint32_t left = size; left > 0;) {
        uint32_t n = left < COPY_BLOCK ? left : (uint32_t)COPY_BLOCK;
        if (krnFileRead(s->in, block, n) != (int32_t)n) return FLT_ERR_READ;
        if (krnFileWrite(s->out, block, n) != (int32_t)n) return FLT_ERR_WRITE;
        left -= n;
    }
    return FLT_SUCCESS;
}

static int32_t writeStamp(PackSession* s, const PackStamp* stamp) {
    // A source chunk takes precedence over a made bitmap, and its own size field sets how many
    // bytes are copied.
    return stamp->chunk ? copySourceBytes(s, stamp->at, stamp->chunk->size) : writeStampChunk(stamp->made, s->out);
}

int32_t writePackedFrame(PackSession* s, PackFrameKind kind, FlicDecodeRecord* before, FlicDecodeRecord* after,
                         const PackStamp* stamp) {
    int32_t start = filePosition(s->out);
    if (start < 0) return FLT_ERR_SEEK;
    // Reserves the header's bytes; the chunk count of 0 is replaced below.
    int32_t rc = writeFrameHeader(FLIC_FRAME_HEADER_SIZE, FRAME_TYPE, 0, s->out);
    uint16_t chunks = 0;
    if (rc == FLT_SUCCESS && stamp) {
        rc = writeStamp(s, stamp);
        ++chunks;
    }
    int32_t colored = 0;
    if (rc == FLT_SUCCESS) rc = writeColorChanges(s->out, s->type, kind, before->colors, after->colors, &colored);
    // colored adds 1 only if a colour chunk was written, so the count matches what is in the file.
    chunks = (uint16_t)(chunks + colored);
    uint32_t pixels = 0;
    if (rc == FLT_SUCCESS) rc = writePixelChunk(s, kind, before, after, &pixels);
    if (pixels) ++chunks;
    if (rc != FLT_SUCCESS) return rc;
    int32_t end = filePosition(s->out);
    if (end < 0) return FLT_ERR_SEEK;
    rc = flicSeekTo(s->out, (uint32_t)start, FLT_ERR_SEEK);
    if (rc != FLT_SUCCESS) return rc;
    // The size includes the frame header, as start was taken before it.
    rc = writeFrameHeader((uint32_t)(end - start), FRAME_TYPE, chunks, s->out);
    if (rc != FLT_SUCCESS) return rc;
    // Back to the end, or the next frame would overwrite this one's chunks.
    return flicSeekTo(s->out, (uint32_t)end, FLT_ERR_SEEK);
}

LineBatch lineBatch(uint8_t* bytes, int32_t width, int32_t file) {
    // For width 320, room is 656 and capacity 17040; bytes must really be that large.
    LineBatch b = {bytes, 0, PACK_BATCH_BYTES(width), PACK_LINE_BYTES(width), 0, file};
    return b;
}

int32_t batchFlush(LineBatch* b) {
    int32_t wrote = b->file >= 0 && b->used ? krnFileWrite(b->file, b->bytes, b->used) : (int32_t)b->used;
    if (b->file >= 0 && wrote != (int32_t)b->used) return FLT_ERR_WRITE;
    // Only used is reset; total runs on over all flushes.
    b->used = 0;
    return FLT_SUCCESS;
}

uint8_t* batchRoom(LineBatch* b) {
    // When only counting, each line overwrites the last at the start of the buffer.
    if (b->file < 0) return b->bytes;
    // Capacity less room is 16384, so a flush comes once more than 16384 bytes are waiting.
    if (b->used + b->room > b->capacity && batchFlush(b) != FLT_SUCCESS) return 0;
    return b->bytes + b->used;
}

void batchTake(LineBatch* b, uint32_t n) {
    b->total += n;
    if (b->file >= 0) b->used += n;
}

const uint8_t* packRow(const KrnBitmap* image, int32_t r) {
    // In a bottom-up image of height 200, row 0 is stored row 199.
    int32_t stored = image->rowOrder == 2 ? image->height - 1 - r : r;
    return image->storage + (size_t)stored * (size_t)image->bytesPerRow;
}

int32_t copyImage(KrnBitmap* from, KrnBitmap* to, uint8_t* row) {
    return copyImageWith(from, to, row, memcpy);
}

int32_t copyImageWith(KrnBitmap* from, KrnBitmap* to, uint8_t* row, PackCopy copy) {
    // Equal stride and row order let the storage go over whole, padding included.
    if (from->width == to->width && from->height == to->height && from->bytesPerRow == to->bytesPerRow &&
        from->rowOrder == to->rowOrder && from->storage && to->storage) {  // one block
        copy(to->storage, from->storage, (size_t)from->bytesPerRow * (size_t)from->height);
        return FLT_SUCCESS;
    }
    // Otherwise rows pass through row, which must hold from's width; copy is not used here.
    for (int32_t r = 0; r < from->height; ++r) {
        int32_t got = krnBitmapGetRow(from, row, r, from->width);
        if (got == from->width) got = krnBitmapPutRow(to, row, r, to->width);
        if (got != to->width) return got < 0 ? got : FLT_ERR_READ;
    }
    return FLT_SUCCESS;
}
