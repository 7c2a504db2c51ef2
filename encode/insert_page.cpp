// insert_page.cpp -- insertPage: the page before page P, followed by the
// old page P stored again as a self-contained frame.
#include "encode/edit_support.h"
#include "encode/encode.h"
#include "decode/decode.h"

// Opens room for the two frames at off(P - 1), writes them and counts the
// new frame. Inserting at page 1 changes the first image, so the ring
// frame is rebuilt to loop to it.
static int32_t writeInsertedFrames(const PageEdit* e) {
    uint32_t stampSize = stampChunkSize(e->stamp);
    uint32_t room = stampSize + 2 * copyFrameSize(e->header);
    Splice s = {e->at, e->before + room, e->at - e->before, room, 0, {0, 0, 0, 0, 0, 0},
                SPLICE_PAGE, SPLICE_RECORD_IMAGE, e->page == 1};
    pageEditValues(e->header, (uint16_t)(e->header->frames + 1), e->page, e->before, stampSize, &s.values);
    return spliceFrames(e, &s);
}

int32_t insertPage(const PageSave* save, FlicHeader* header, FlicDecodeRecord* record, int32_t file) {
    if ((int32_t)header->frames < save->pageNumber) return appendPage(save, header, record, file);
    PageEdit edit = {save, header, record, 0, save->pageNumber, 0, 0, file};
    if (edit.page < 1) edit.page = 1;
    KrnBitmap stampBitmap;
    int32_t rc = startPageEdit(&edit, &stampBitmap);
    // The record takes the old page P, which the frame after the new one shows.
    if (rc == FLT_SUCCESS) rc = decodeFrames(header, file, record, (uint16_t)edit.page, 0);
    if (rc == FLT_SUCCESS) rc = writeInsertedFrames(&edit);
    if (edit.stamp) krnBitmapFree(edit.stamp);
    return rc;
}
