// edit_splice.cpp -- spliceFrames: the one way an edit puts frames in place
// of others. Until the tail moves the file is untouched; from then on each
// step's failure ends the splice at once and nothing is undone.
#include "encode/edit_support.h"
#include "encode/encode.h"
#include "flic/flic_io.h"

typedef int32_t (*SpliceWriter)(const PageEdit* edit);

static int32_t writeNothing(const PageEdit* edit) {
    (void)edit;
    return FLT_SUCCESS;
}

static int32_t writePage(const PageEdit* e) {
    return writePageFrame(e->save->rows, e->stamp, e->header, e->file);
}

static int32_t writeRecordImage(const PageEdit* e) {
    return writeCopyFrame(e->record, e->header->width, e->header->height, e->file);
}

// A new ring frame from the page, and the file ends behind it.
static int32_t writeRingAndCut(const PageEdit* e) {
    int32_t rc = writeRingFrame(e->save->rows, e->record, e->header, e->file);
    return rc == FLT_SUCCESS ? cutAfterRingFrame(e->header, e->file) : rc;
}

// By SpliceFrame.
static const SpliceWriter spliceWriters[] = {writeNothing, writePage, writeRecordImage, writeRingAndCut};

static int32_t countSplice(int32_t file, const Splice* s) {
    if (!s->countApart) return updateHeaderBy(file, (int64_t)s->added - s->removed, &s->values);
    int32_t rc = updateHeader(file, s->removed, FLT_HDR_FRAME_REMOVED, 0);
    return rc == FLT_SUCCESS ? updateHeader(file, s->added, FLT_HDR_FRAME_ADDED, &s->values) : rc;
}

int32_t spliceFrames(const PageEdit* edit, const Splice* splice) {
    int32_t rc = shiftFileTail(edit->file, splice->tail, splice->to);
    if (rc == FLT_SUCCESS) rc = flicSeekTo(edit->file, edit->before, FLT_ERR_SEEK);
    if (rc == FLT_SUCCESS) rc = spliceWriters[splice->frame](edit);
    if (rc == FLT_SUCCESS) rc = countSplice(edit->file, splice);
    if (rc == FLT_SUCCESS) rc = spliceWriters[splice->next](edit);
    if (rc == FLT_SUCCESS && splice->rebuildRing) rc = rebuildRingFrame(edit->file);
    return rc;
}
