// pack_file.cpp -- packFlic: the source decoded frame by frame, each frame
// written again against the image before it, then the ring frame and the
// header; the source's own bytes, when asked, where they are smaller.
#include "pack/pack_internal.h"

#include <string.h>

#include "decode/decode.h"
#include "encode/writer_support.h"
#include "flic/flic_io.h"

// What the packer reads: either variant, at most FLIC_MAX_FRAMES frames;
// an FLI target only up to 320 x 200.
static int32_t checkSizes(const FlicHeader* source, uint16_t type) {
    if (source->type != FLIC_TYPE_FLC && source->type != FLIC_TYPE_FLI) return FLT_ERR_FORMAT;
    if (source->frames > FLIC_MAX_FRAMES) return FLT_ERR_FORMAT;
    if (type != FLIC_TYPE_FLC && type != FLIC_TYPE_FLI) return FLT_ERR_FORMAT;
    if (type == FLIC_TYPE_FLI && (source->width > FLI_MAX_WIDTH || source->height > FLI_MAX_HEIGHT))
        return FLT_ERR_SIZE;
    return FLT_SUCCESS;
}

// The images of a session, and page 1 kept for the ring frame.
static int32_t openImages(PackSession* s) {
    int32_t rc = openPackImages(s);
    return rc == FLT_SUCCESS ? openDecodeRecord(&s->source, &s->first) : rc;
}

// The frame header at offset, the file left after it.
static int32_t readFrameAt(int32_t file, uint32_t offset, FlicFrameHeader* frame) {
    int32_t rc = flicSeekTo(file, offset, FLT_ERR_READ);
    return rc == FLT_SUCCESS ? flicReadFrameHeader(file, frame) : rc;
}

// The PSTAMP sub-chunk of the frame at offset, when it has one.
static int32_t findStamp(int32_t file, uint32_t offset, FlicChunkHeader* stamp, uint32_t* at, int32_t* found) {
    FlicFrameHeader frame;
    *found = 0;
    int32_t rc = readFrameAt(file, offset, &frame);
    if (rc != FLT_SUCCESS || !flicIsFrameType(frame.type)) return rc;
    *at = offset + FLIC_FRAME_HEADER_SIZE;
    return flicFindSubChunk(file, frame.chunks, at, PSTAMP, FLT_ERR_READ, stamp, found);
}

// Applies the source frame at *offset to the current image (its colours
// rounded for an FLI target) and moves *offset to the next frame, as the
// frames are located: by each frame's size, stepped before the frame is
// decoded so a size that cannot be stepped is refused first.
int32_t decodeSourceFrame(PackSession* s, uint32_t* offset) {
    FlicFrameHeader frame;
    uint32_t next = *offset;
    int32_t rc = readFrameAt(s->in, *offset, &frame);
    if (rc == FLT_SUCCESS) rc = flicStepForward(s->in, &next, frame.size, FLIC_FRAME_HEADER_SIZE, FLT_ERR_FORMAT);
    if (rc != FLT_SUCCESS) return rc;
    FlicHeader at = s->source;
    at.oframe1 = *offset;
    rc = decodeFrames(&at, s->in, s->current, 1, 0);
    if (rc != FLT_SUCCESS) return rc;
    if (s->type == FLIC_TYPE_FLI) s->colorsRounded += roundToSixBits(s->current->colors);
    *offset = next;
    return FLT_SUCCESS;
}

static int32_t keepImage(PackSession* s, FlicDecodeRecord* to) {
    memcpy(to->colors, s->current->colors, sizeof to->colors);
    return copyImage(&s->current->bitmap, &to->bitmap, s->rowA);
}

// The image just packed becomes the previous one: after frame 0, only the
// rows its step marked as changed differ.
static int32_t keepPrevious(PackSession* s, int32_t k) {
    if (k == 0) return keepImage(s, s->previous);
    memcpy(s->previous->colors, s->current->colors, sizeof s->previous->colors);
    KrnBitmap* from = &s->current->bitmap;
    for (int32_t r = 0; r < from->height; ++r) {
        if (!s->changed[r]) continue;
        int32_t put = krnBitmapPutRow(&s->previous->bitmap, packRow(from, r), r, from->width);
        if (put != from->width) return put < 0 ? put : FLT_ERR_WRITE;
    }
    return FLT_SUCCESS;
}

// Frame k written here, against the image before it, which it then becomes.
static int32_t packFrameHere(PackSession* s, const FlicPackOptions* options, int32_t k, const PackStamp* stamp,
                             uint32_t* oframe2) {
    if (k == 1) *oframe2 = (uint32_t)filePosition(s->out);
    int32_t rc = writePackedFrame(s, k == 0 ? PACK_FIRST : PACK_NEXT, s->previous, s->current, stamp);
    if (rc == FLT_SUCCESS) rc = keepPrevious(s, k);
    if (rc == FLT_SUCCESS && k == 0) rc = keepImage(s, s->first);
    if (rc == FLT_SUCCESS && options->progress) options->progress(options->progressContext, k + 1, s->source.frames);
    return rc;
}

// Frame 0 is written here; with a pool, the pages from page 1 on go to it
// (the first is where its frames start), and the ring frame turns the
// current image, the last page, into page 1. A failure of a pooled frame
// before the failing one comes first.
static int32_t packFrames(PackSession* s, const FlicPackOptions* options, uint32_t* oframe2) {
    uint32_t offset = flicFirstFrameOffset(&s->source);
    FlicChunkHeader chunk;
    PackStamp stamp = {&chunk, 0, 0};
    int32_t hasStamp = 0;
    int32_t rc = s->source.frames ? findStamp(s->in, offset, &chunk, &stamp.at, &hasStamp) : FLT_SUCCESS;
    PackPool* pool = 0;
    if (rc == FLT_SUCCESS && s->source.frames > 1) rc = openPackPool(s, &pool);
    if (pool) setPackPoolProgress(pool, options->progress, options->progressContext, s->source.frames);
    for (int32_t k = 0; rc == FLT_SUCCESS && k < s->source.frames; ++k) {
        rc = decodeSourceFrame(s, &offset);
        if (rc == FLT_SUCCESS && (k == 0 || !pool)) rc = packFrameHere(s, options, k, k == 0 && hasStamp ? &stamp : 0, oframe2);
        if (rc == FLT_SUCCESS && pool) rc = packPoolAdd(pool, s->current, s->rowA);
    }
    if (pool) {
        int32_t pooled = finishPackPool(pool, oframe2);
        if (pooled != FLT_SUCCESS) rc = pooled;
        closePackPool(pool);
    }
    if (rc == FLT_SUCCESS && s->source.frames)
        rc = writePackedFrame(s, PACK_RING, pool ? s->current : s->previous, s->first, 0);
    return rc;
}

// A pack that changes neither the variant nor the speed and comes out
// larger than the source keeps the source's bytes: packing never makes a
// file larger (one of the same size is kept as packed, its header and
// frames as this writer makes them).
static int32_t keepSmallerSource(PackSession* s, FlicPackReport* report) {
    int32_t sourceSize = krnFileSeek(s->in, 0, KRN_SEEK_END);
    if (sourceSize < 0) return FLT_ERR_READ;
    if (s->type != s->source.type || report->speed != s->source.speed || report->size <= (uint32_t)sourceSize)
        return FLT_SUCCESS;
    int32_t rc = flicSeekTo(s->out, 0, FLT_ERR_SEEK);
    if (rc == FLT_SUCCESS) rc = copySourceBytes(s, 0, (uint32_t)sourceSize);
    if (rc == FLT_SUCCESS) rc = truncateFileAt(s->out, (uint32_t)sourceSize, FLT_ERR_SEEK);
    if (rc == FLT_SUCCESS) report->size = (uint32_t)sourceSize;
    return rc;
}

int32_t packFlic(const char* source, const char* target, const FlicPackOptions* options, FlicPackReport* report) {
    PackSession s;
    memset(&s, 0, sizeof s);
    memset(report, 0, sizeof *report);
    s.out = -1;
    s.in = krnFileOpen(source, KRN_OPEN_READ, KRN_PERMISSION_READ);
    if (s.in < 0) return FLT_ERR_OPEN_READ;
    int32_t rc = flicReadHeader(s.in, &s.source);
    s.type = options->type ? options->type : s.source.type;
    if (rc == FLT_SUCCESS) rc = checkSizes(&s.source, s.type);
    if (rc == FLT_SUCCESS) rc = openImages(&s);
    if (rc == FLT_SUCCESS) rc = openPackTarget(&s, target);
    uint32_t oframe2 = 0;
    if (rc == FLT_SUCCESS) rc = packFrames(&s, options, &oframe2);
    if (rc == FLT_SUCCESS) rc = finishPackedFile(&s, options, oframe2, report);
    if (rc == FLT_SUCCESS && options->neverLarger) rc = keepSmallerSource(&s, report);
    closePackSession(&s);
    return rc;
}
