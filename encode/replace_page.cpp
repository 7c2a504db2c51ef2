// replace_page.cpp -- replacePage: the page in place of page P; the image
// of page P + 1 is stored again after it, or for the last page a new ring
// frame follows.
#include "encode/edit_support.h"
#include "encode/encode.h"
#include "decode/decode.h"
#include "flic/flic_io.h"

// The last frame: the ring frame moves down over it, the new frame goes
// over that, a new ring frame follows and the file ends behind it.
static int32_t replaceLastFrame(const PageEdit* e) {
    uint32_t stampSize = stampChunkSize(e->stamp), oldRing = 0;
    int32_t rc = frameSizeAt(e->file, e->at, &oldRing);
    if (rc != FLT_SUCCESS) return rc;
    Splice s = {e->at, e->before, e->at - e->before + oldRing, copyFrameSize(e->header) + stampSize, 1,
                {0, 0, 0, 0, 0, 0}, SPLICE_PAGE, SPLICE_RING, 0};
    pageEditValues(e->header, e->header->frames, e->page, e->before, stampSize, &s.values);
    return spliceFrames(e, &s);
}

// A frame before the last: the new frame and the rebuilt image of page
// P + 1 take the place of frames P - 1 and P. At page 1 the first image
// changes, so the ring frame is rebuilt to loop to it.
static int32_t replaceInnerFrame(const PageEdit* e) {
    uint32_t stampSize = stampChunkSize(e->stamp), after = 0;
    uint32_t room = stampSize + 2 * copyFrameSize(e->header);
    int32_t rc = locateFrame(e->page + 1, e->header, e->file, &after);
    if (rc == FLT_SUCCESS) rc = decodeFrames(e->header, e->file, e->record, (uint16_t)(e->page + 1), 0);
    if (rc != FLT_SUCCESS) return rc;
    Splice s = {after, e->before + room, after - e->before, room, 1, {0, 0, 0, 0, 0, 0},
                SPLICE_PAGE, SPLICE_RECORD_IMAGE, e->page == 1};
    pageEditValues(e->header, e->header->frames, e->page, e->before, stampSize, &s.values);
    return spliceFrames(e, &s);
}

int32_t replacePage(const PageSave* save, FlicHeader* header, FlicDecodeRecord* record, int32_t file) {
    PageEdit edit = {save, header, record, 0, save->pageNumber, 0, 0, file};
    // A file without frames has no page to replace, whatever bytes follow
    // its header; the frame walk of an empty file fails the same way.
    if (header->frames == 0) return FLT_ERR_READ;
    if (edit.page > header->frames) edit.page = header->frames;
    if (edit.page < 1) edit.page = 1;
    KrnBitmap stampBitmap;
    int32_t rc = startPageEdit(&edit, &stampBitmap);
    if (rc == FLT_SUCCESS) rc = edit.page == header->frames ? replaceLastFrame(&edit) : replaceInnerFrame(&edit);
    if (edit.stamp) krnBitmapFree(edit.stamp);
    return rc;
}
