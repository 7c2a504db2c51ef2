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
    int32_t rc = shiftFileTail(e->file, e->at, e->before + room);
    if (rc == FLT_SUCCESS && flicSeekTo(e->file, e->before, FLT_ERR_SEEK) != FLT_SUCCESS) rc = FLT_ERR_SEEK;
    if (rc == FLT_SUCCESS) rc = writePageFrame(e->request, e->pageInfo, e->pageBitmap, e->stamp, e->header, e->file);
    if (rc != FLT_SUCCESS) return rc;
    FlicHeaderValues values;
    pageEditValues(e->header, (uint16_t)(e->header->frames + 1), e->page, e->before, stampSize, &values);
    rc = updateHeaderBy(e->file, (int64_t)room - (e->at - e->before), &values);
    if (rc == FLT_SUCCESS) rc = writeCopyFrame(e->record, e->header->width, e->header->height, e->file);
    if (rc == FLT_SUCCESS && e->page == 1) rc = rebuildRingFrame(e->file);
    return rc;
}

int32_t insertPage(FltSaveArgs* request, FlicHeader* header, FltPageInfo* pageInfo, KrnBitmap* pageBitmap,
                   FlicDecodeRecord* record, int32_t file) {
    if ((int32_t)header->frames < request->pageNumber)
        return appendPage(request, header, pageInfo, pageBitmap, record, file);
    PageEdit edit = {request, header, pageInfo, pageBitmap, record, 0, request->pageNumber, 0, 0, file};
    if (edit.page < 1) edit.page = 1;
    KrnBitmap stampBitmap;
    int32_t rc = startPageEdit(&edit, &stampBitmap);
    // The record takes the old page P, which the frame after the new one shows.
    if (rc == FLT_SUCCESS) rc = decodeFrames(header, file, record, (uint16_t)edit.page, 0);
    if (rc == FLT_SUCCESS) rc = writeInsertedFrames(&edit);
    if (edit.stamp) krnBitmapFree(edit.stamp);
    return rc;
}
