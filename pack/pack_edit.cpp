// pack_edit.cpp -- packEditFlic: the pages of a file with one page
// inserted, replaced or removed. The source is walked once; each frame of
// the target either is the source's frame (when it joins the same two
// pages there) or is written against the page before it, as a pack writes.
#include "pack/pack_internal.h"

#include <string.h>

#include "encode/encode.h"
#include "encode/writer_support.h"
#include "flic/flic_io.h"

enum { NEW_PAGE = 0 };

typedef struct EditWalk {
    PackSession s;             /* current: the source's page; previous: the target's; first: its page 1 */
    FlicDecodeRecord* made;    /* the new page */
    const FlicPackEdit* edit;
    int32_t sourcePage;        /* the source page current holds (0: none yet) */
    uint32_t next;             /* where the source's next frame starts */
    uint32_t lastFrame;        /* where the frame that made current starts */
    uint32_t lastSize;         /* and its bytes */
} EditWalk;

// The source page that target page q (from 1) shows, or NEW_PAGE.
static int32_t sourcePageOf(const FlicPackEdit* edit, int32_t q) {
    switch (edit->kind) {
    case FLIC_PACK_INSERT: return q < edit->page ? q : q == edit->page ? NEW_PAGE : q - 1;
    case FLIC_PACK_REPLACE: return q == edit->page ? NEW_PAGE : q;
    default: return q < edit->page ? q : q + 1;
    }
}

static int32_t targetPages(const FlicPackEdit* edit, int32_t frames) {
    return edit->kind == FLIC_PACK_INSERT ? frames + 1 : edit->kind == FLIC_PACK_REPLACE ? frames : frames - 1;
}

static int32_t checkEdit(const FlicPackEdit* edit, const FlicHeader* source) {
    if (source->type != FLIC_TYPE_FLC && source->type != FLIC_TYPE_FLI) return FLT_ERR_FORMAT;
    if (source->frames > FLIC_MAX_FRAMES) return FLT_ERR_FORMAT;
    if (edit->kind < FLIC_PACK_INSERT || edit->kind > FLIC_PACK_DELETE) return FLT_ERR_FORMAT;
    int32_t highest = edit->kind == FLIC_PACK_INSERT ? source->frames + 1 : source->frames;
    if (edit->page < 1 || edit->page > highest) return FLT_ERR_BAD_PAGE;
    if (targetPages(edit, source->frames) > FLIC_MAX_FRAMES) return FLT_ERR_FORMAT;
    if (edit->kind != FLIC_PACK_DELETE && (!edit->indices || !edit->palette)) return FLT_ERR_FORMAT;
    if (edit->kind != FLIC_PACK_DELETE && (edit->width < 1 || edit->height < 1)) return FLT_ERR_SIZE;
    return FLT_SUCCESS;
}

// Decodes the source up to page j, remembering the frame that made it.
static int32_t advanceTo(EditWalk* w, int32_t j) {
    while (w->sourcePage < j) {
        w->lastFrame = w->next;
        int32_t rc = decodeSourceFrame(&w->s, &w->next);
        if (rc != FLT_SUCCESS) return rc;
        w->lastSize = w->next - w->lastFrame;
        ++w->sourcePage;
    }
    return FLT_SUCCESS;
}

static int32_t keepPage(PackSession* s, FlicDecodeRecord* from, FlicDecodeRecord* to) {
    memcpy(to->colors, from->colors, sizeof to->colors);
    return copyImage(&from->bitmap, &to->bitmap, s->rowA);
}

// Frame k of the target, which shows target page k + 1.
static int32_t writeTargetFrame(EditWalk* w, int32_t k) {
    PackSession* s = &w->s;
    int32_t j = sourcePageOf(w->edit, k + 1);
    int32_t rc = j == NEW_PAGE ? FLT_SUCCESS : advanceTo(w, j);
    if (rc != FLT_SUCCESS) return rc;
    FlicDecodeRecord* after = j == NEW_PAGE ? w->made : s->current;
    int32_t copied = j != NEW_PAGE && (k == 0 ? j == 1 : sourcePageOf(w->edit, k) == j - 1);
    if (copied) {
        rc = copySourceBytes(s, w->lastFrame, w->lastSize);
    } else {
        KrnBitmap stampImage;
        memset(&stampImage, 0, sizeof stampImage);
        PackStamp stamp = {0, 0, &stampImage};
        int32_t stamped = k == 0 && w->edit->withStamp && s->type == FLIC_TYPE_FLC;
        if (stamped) rc = makePostageStamp(&after->bitmap, &stampImage);
        if (rc == FLT_SUCCESS)
            rc = writePackedFrame(s, k == 0 ? PACK_FIRST : PACK_NEXT, s->previous, after, stamped ? &stamp : 0);
        if (stampImage.storage) krnBitmapFree(&stampImage);
    }
    if (rc == FLT_SUCCESS) rc = keepPage(s, after, s->previous);
    if (rc == FLT_SUCCESS && k == 0) rc = keepPage(s, after, s->first);
    return rc;
}

static int32_t writeTarget(EditWalk* w, int32_t pages, uint32_t* oframe2) {
    PackSession* s = &w->s;
    int32_t rc = FLT_SUCCESS;
    for (int32_t k = 0; rc == FLT_SUCCESS && k < pages; ++k) {
        if (k == 1) *oframe2 = (uint32_t)filePosition(s->out);
        rc = writeTargetFrame(w, k);
    }
    if (rc == FLT_SUCCESS && pages) rc = writePackedFrame(s, PACK_RING, s->previous, s->first, 0);
    return rc;
}

// The new page as the made image (its colours rounded for an FLI).
static int32_t takeNewPage(EditWalk* w) {
    PackSession* s = &w->s;
    int32_t rc = openDecodeRecord(&s->source, &w->made);
    if (rc == FLT_SUCCESS) rc = takePage(s, w->made, w->edit->indices, w->edit->width, w->edit->height, w->edit->palette);
    if (rc == FLT_SUCCESS && s->type == FLIC_TYPE_FLI) s->colorsRounded += roundToSixBits(w->made->colors);
    return rc;
}

int32_t packEditFlic(const char* source, const char* target, const FlicPackEdit* edit, FlicPackReport* report) {
    EditWalk w;
    memset(&w, 0, sizeof w);
    memset(report, 0, sizeof *report);
    w.edit = edit;
    PackSession* s = &w.s;
    s->out = -1;
    s->in = krnFileOpen(source, KRN_OPEN_READ, KRN_PERMISSION_READ);
    if (s->in < 0) return FLT_ERR_OPEN_READ;
    int32_t rc = flicReadHeader(s->in, &s->source);
    s->type = s->source.type;
    if (rc == FLT_SUCCESS) rc = checkEdit(edit, &s->source);
    int32_t pages = targetPages(edit, s->source.frames);
    if (rc == FLT_SUCCESS) rc = openPackImages(s);
    if (rc == FLT_SUCCESS) rc = openDecodeRecord(&s->source, &s->first);
    if (rc == FLT_SUCCESS && edit->kind != FLIC_PACK_DELETE) rc = takeNewPage(&w);
    if (rc == FLT_SUCCESS) rc = openPackTarget(s, target);
    w.next = flicFirstFrameOffset(&s->source);
    uint32_t oframe2 = 0;
    if (rc == FLT_SUCCESS) rc = writeTarget(&w, pages, &oframe2);
    FlicPackOptions keep;
    memset(&keep, 0, sizeof keep);
    s->source.frames = (uint16_t)pages;
    if (rc == FLT_SUCCESS) rc = finishPackedFile(s, &keep, oframe2, report);
    closeDecodeRecord(w.made);
    closePackSession(s);
    return rc;
}
