// pack_stream.cpp -- a packed FLC made straight from pages: each page is
// written against the one before as soon as it comes, so no file of the
// module's frames is made and walked for every append.
#include "pack/pack_internal.h"

#include <string.h>

#include "decode/decode.h"
#include "encode/encode.h"
#include "encode/writer_support.h"
#include "flic/flic_io.h"


struct FlicPackStream {
    PackSession session;  // source: the header the module's file would have
    uint32_t oframe2;     // where frame 1 starts
    uint32_t end;         // where the last frame written ends
    PackPool* pool;       // the frames after the first, on worker threads; or null
    uint8_t given[FLIC_PALETTE_SIZE];  // the colours the last page came with
};

int32_t packStreamOpen(const char* target, int32_t width, int32_t height, FlicPackStream** stream) {
    return packStreamOpenAs(target, width, height, FLIC_TYPE_FLC, stream);
}

int32_t packStreamOpenAs(const char* target, int32_t width, int32_t height, uint16_t type, FlicPackStream** stream) {
    *stream = 0;
    if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF) return FLT_ERR_SIZE;
    if (type != FLIC_TYPE_FLC && type != FLIC_TYPE_FLI) return FLT_ERR_FORMAT;
    if (type == FLIC_TYPE_FLI && (width > FLI_MAX_WIDTH || height > FLI_MAX_HEIGHT)) return FLT_ERR_SIZE;
    FlicPackStream* made = (FlicPackStream*)krnBlockAlloc(sizeof *made);
    if (!made) return FLT_ERR_NO_MEMORY;
    memset(made, 0, sizeof *made);
    PackSession* s = &made->session;
    s->in = -1;
    s->out = -1;
    s->type = type;
    s->source.type = FLIC_TYPE_FLC;
    s->source.width = (uint16_t)width;
    s->source.height = (uint16_t)height;
    int32_t rc = openPackImages(s);
    if (rc == FLT_SUCCESS) rc = openPackTarget(s, target);
    if (rc == FLT_SUCCESS) rc = openPackPool(s, &made->pool);
    if (rc != FLT_SUCCESS) {
        packStreamClose(made);
        return rc;
    }
    made->end = FLIC_HEADER_SIZE;
    *stream = made;
    return FLT_SUCCESS;
}

void packStreamClose(FlicPackStream* stream) {
    if (!stream) return;
    closePackPool(stream->pool);
    closePackSession(&stream->session);
    krnBlockFree(stream);
}

static int32_t putRows(KrnBitmap* to, const uint8_t* indices, int32_t width, PackCopy copy) {
    if (to->storage && to->bitsPerPixel == 8 && to->bytesPerRow >= width) {  // straight into the rows
        if (to->bytesPerRow == width && to->rowOrder != 2) {
            copy(to->storage, indices, (size_t)width * (size_t)to->height);
            return FLT_SUCCESS;
        }
        for (int32_t r = 0; r < to->height; ++r)
            copy((uint8_t*)packRow(to, r), indices + (size_t)r * (size_t)width, (size_t)width);
        return FLT_SUCCESS;
    }
    for (int32_t r = 0; r < to->height; ++r) {
        int32_t put = krnBitmapPutRow(to, indices + (size_t)r * (size_t)width, r, width);
        if (put != width) return put < 0 ? put : FLT_ERR_WRITE;
    }
    return FLT_SUCCESS;
}

// The rows of an image of another size, scaled to to's as the module
// scales a page it appends.
static int32_t putScaledRows(PackSession* s, KrnBitmap* to, const uint8_t* indices, int32_t width, int32_t height,
                             PackCopy copy) {
    KrnBitmap image;
    memset(&image, 0, sizeof image);
    int32_t rc = krnBitmapInit(&image, width, height, 8);
    if (rc == KRN_SUCCESS) rc = krnBitmapAllocate(&image, 1);
    if (rc == KRN_SUCCESS) rc = krnBitmapBeginAccess(&image);
    if (rc == KRN_SUCCESS) rc = putRows(&image, indices, width, memcpy);
    if (rc == FLT_SUCCESS) rc = krnBitmapResize(&image, to->width, to->height, KRN_RESIZE_RESAMPLE);
    if (rc == KRN_SUCCESS) rc = copyImageWith(&image, to, s->rowA, copy);
    if (image.accessCount) krnBitmapEndAccess(&image);
    if (image.storage) krnBitmapFree(&image);
    return rc;
}

int32_t takePageImage(PackSession* s, FlicDecodeRecord* page, const uint8_t* indices, int32_t width, int32_t height,
                      const uint8_t palette[FLIC_PALETTE_SIZE], PackCopy copy) {
    memcpy(page->colors, palette, FLIC_PALETTE_SIZE);
    KrnBitmap* to = &page->bitmap;
    if (width == to->width && height == to->height) return putRows(to, indices, width, copy);
    return putScaledRows(s, to, indices, width, height, copy);
}

// The page as the current image, its colours attached as a decoded page's
// are (a postage stamp is made through them).
int32_t takePage(PackSession* s, FlicDecodeRecord* page, const uint8_t* indices, int32_t width, int32_t height,
                 const uint8_t palette[FLIC_PALETTE_SIZE]) {
    memcpy(page->colors, palette, FLIC_PALETTE_SIZE);
    KrnPalette* handle = 0;
    int32_t rc = makePaletteHandle(page->colors, &handle, 256);
    if (rc != FLT_SUCCESS) return rc;
    page->bitmap.flags &= ~KRN_BITMAP_PALETTE_FLAG;
    rc = krnBitmapSetPalette(&page->bitmap, handle);
    if (rc != KRN_SUCCESS) return rc;
    return takePageImage(s, page, indices, width, height, palette, memcpy);
}

// Frame k of the target, which turns the previous image into the current.
static int32_t writeNextFrame(FlicPackStream* stream, int32_t withStamp) {
    PackSession* s = &stream->session;
    int32_t k = s->source.frames;
    KrnBitmap made;
    memset(&made, 0, sizeof made);
    PackStamp stamp = {0, 0, &made};
    int32_t stamped = k == 0 && withStamp;
    int32_t rc = stamped ? makePostageStamp(&s->current->bitmap, &made) : FLT_SUCCESS;
    if (rc != FLT_SUCCESS) return rc;
    if (k == 1) stream->oframe2 = stream->end;
    rc = writePackedFrame(s, k == 0 ? PACK_FIRST : PACK_NEXT, s->previous, s->current, stamped ? &stamp : 0);
    if (stamped) krnBitmapFree(&made);
    if (rc != FLT_SUCCESS) return rc;
    int32_t end = filePosition(s->out);
    if (end < 0) return FLT_ERR_SEEK;
    stream->end = (uint32_t)end;
    return FLT_SUCCESS;
}

// The components of after that an FLI rounds, of those that differ from
// before (every one without before).
static uint32_t roundedChanges(const uint8_t* before, const uint8_t* after) {
    uint8_t rounded[FLIC_PALETTE_SIZE];
    memcpy(rounded, after, FLIC_PALETTE_SIZE);
    roundToSixBits(rounded);
    uint32_t changed = 0;
    for (int32_t i = 0; i < FLIC_PALETTE_SIZE; ++i)
        if ((!before || before[i] != after[i]) && rounded[i] != after[i]) ++changed;
    return changed;
}

// An FLI holds 6-bit colours: the page's are rounded. What is rounded is
// counted where a page changes the colours it came with, as it is over the
// frames of a file packed as an FLI.
static void roundForFli(FlicPackStream* stream, uint8_t colors[FLIC_PALETTE_SIZE],
                        const uint8_t given[FLIC_PALETTE_SIZE]) {
    PackSession* s = &stream->session;
    if (s->type != FLIC_TYPE_FLI) return;
    roundToSixBits(colors);
    s->colorsRounded += roundedChanges(s->source.frames == 0 ? 0 : stream->given, given);
    memcpy(stream->given, given, FLIC_PALETTE_SIZE);
}

// A page after the first, with a pool: put straight into its next slot.
static int32_t addPooledPage(FlicPackStream* stream, const uint8_t* indices, int32_t width, int32_t height,
                             const uint8_t palette[FLIC_PALETTE_SIZE]) {
    PackSession* s = &stream->session;
    FlicDecodeRecord* page = 0;
    int32_t rc = packPoolNextPage(stream->pool, &page);
    if (rc != FLT_SUCCESS) return rc;
    // Never stamped: no colour object.
    rc = takePageImage(s, page, indices, width, height, palette, copyForWorkers);
    if (rc != FLT_SUCCESS) {  // a failure of a frame before this page comes first
        int32_t earlier = finishPackPool(stream->pool, &stream->oframe2);
        return earlier != FLT_SUCCESS ? earlier : rc;
    }
    roundForFli(stream, page->colors, palette);
    packPoolTakePage(stream->pool);
    return FLT_SUCCESS;
}

// A page written here against the one before; with a pool, page 1, where
// the pool's frames start.
static int32_t addPageHere(FlicPackStream* stream, const uint8_t* indices, int32_t width, int32_t height,
                           const uint8_t palette[FLIC_PALETTE_SIZE], int32_t withStamp) {
    PackSession* s = &stream->session;
    int32_t rc = takePage(s, s->current, indices, width, height, palette);
    // The stamp is made through the page's own colours, rounded for an FLI.
    roundForFli(stream, s->current->colors, palette);
    if (rc == FLT_SUCCESS) rc = writeNextFrame(stream, withStamp);
    if (rc == FLT_SUCCESS && stream->pool) rc = packPoolAdd(stream->pool, s->current, s->rowA);
    if (rc != FLT_SUCCESS) return rc;
    FlicDecodeRecord* shown = s->current;  // the next page is written against it
    s->current = s->previous;
    s->previous = shown;
    return FLT_SUCCESS;
}

int32_t packStreamAdd(FlicPackStream* stream, const uint8_t* indices, int32_t width, int32_t height,
                      const uint8_t palette[FLIC_PALETTE_SIZE], int32_t withStamp) {
    PackSession* s = &stream->session;
    if (s->source.frames >= FLIC_MAX_FRAMES) return FLT_ERR_FORMAT;
    if (width < 1 || height < 1) return FLT_ERR_SIZE;
    int32_t rc = stream->pool && s->source.frames > 0 ? addPooledPage(stream, indices, width, height, palette)
                                                      : addPageHere(stream, indices, width, height, palette, withStamp);
    if (rc != FLT_SUCCESS) return rc;
    s->source.frames = (uint16_t)(s->source.frames + 1);
    return FLT_SUCCESS;
}

int32_t packStreamFinish(FlicPackStream* stream, const FlicPackOptions* options, FlicPackReport* report) {
    memset(report, 0, sizeof *report);
    PackSession* s = &stream->session;
    if (s->source.frames == 0) return FLT_ERR_FORMAT;
    // Page 1 comes back from frame 0 into the spare image, for the ring
    // frame; the frames are cut and written out first, so a failed write is
    // reported as one rather than as a failed read.
    FlicHeader written = s->source;
    written.type = s->type;
    written.oframe1 = FLIC_HEADER_SIZE;
    int32_t rc = FLT_SUCCESS;
    if (stream->pool) {
        rc = finishPackPool(stream->pool, &stream->oframe2);
        int32_t end = rc == FLT_SUCCESS ? filePosition(s->out) : 0;
        if (end < 0) rc = FLT_ERR_SEEK;
        stream->end = (uint32_t)end;
    }
    if (rc == FLT_SUCCESS) rc = truncateFileAt(s->out, stream->end, FLT_ERR_SEEK);
    if (rc == FLT_SUCCESS) rc = decodeFramesFrom(&written, s->out, s->current, 1, 0, FLIC_HEADER_SIZE);
    if (rc == FLT_SUCCESS) rc = flicSeekTo(s->out, stream->end, FLT_ERR_SEEK);
    FlicDecodeRecord* last = stream->pool ? packPoolLastPage(stream->pool) : s->previous;
    if (rc == FLT_SUCCESS) rc = writePackedFrame(s, PACK_RING, last, s->current, 0);
    if (rc == FLT_SUCCESS) rc = finishPackedFile(s, options, stream->oframe2, report);
    return rc;
}
