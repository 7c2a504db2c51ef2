// page_frame.cpp -- the frame that shows a page being saved into an
// existing file: [PSTAMP] + COLOR_256 + FLI_COPY, W + S + PAGE_FRAME_OVERHEAD bytes.
#include "encode/edit_support.h"
#include "encode/encode.h"
#include "encode/writer_support.h"
#include "flic/flic_io.h"

#include <string.h>

// Sizes and writes the self-contained frame of a saved page, and prepares the edit that places it.
// startPageEdit finds the offsets and makes any stamp; writePageFrame later writes header, stamp,
// colours and pixels in file order. Each step runs only if the last succeeded.
uint32_t copyFrameSize(const FlicHeader* header) {
    return (uint32_t)header->width * header->height + PAGE_FRAME_OVERHEAD;
}

int32_t writePageFrame(const PageRows* page, KrnBitmap* stamp, const FlicHeader* header, int32_t file) {
    uint32_t pixels = (uint32_t)header->width * header->height;
    uint32_t frameSize = copyFrameSize(header) + stampChunkSize(stamp);
    int32_t rc = writeFrameHeader(frameSize, FRAME_TYPE, stamp ? 3 : 2, file);
    if (rc == FLT_SUCCESS && stamp) {
        rc = writeStampChunk(stamp, file);
        krnBitmapFree(stamp);
    }
    if (rc == FLT_SUCCESS) rc = writeColorChunk(page->palette, file);
    // The rows go out raw, so page must measure exactly width x height of the header: 320 x 200
    // announces 64000 bytes plus the chunk header.
    if (rc == FLT_SUCCESS && flicWriteChunkHeader(file, pixels + FLIC_CHUNK_HEADER_SIZE, FLI_COPY) != FLT_SUCCESS)
        rc = FLT_ERR_WRITE;
    if (rc == FLT_SUCCESS) rc = writeCopyRows(page, file);
    return rc;
}

int32_t makePageStamp(const PageSave* save, int32_t page, KrnBitmap* stamp, KrnBitmap** made) {
    *made = 0;
    memset(stamp, 0, sizeof *stamp);
    // Only page 1 carries a stamp; otherwise *made stays null, which later sizes count as 0 bytes.
    if (page != 1 || !save->stampSource) return FLT_SUCCESS;
    int32_t rc = makePostageStamp(save->stampSource, stamp);
    if (rc == FLT_SUCCESS) *made = stamp;
    return rc;
}

// Page must be at least 1: frame indices start at 0, so page 3 lies from index 2 (before) to index
// 3 (at).
int32_t startPageEdit(PageEdit* edit, KrnBitmap* stampBitmap) {
    int32_t rc = locateFrame(edit->page - 1, edit->header, edit->file, &edit->before);
    if (rc == FLT_SUCCESS) rc = locateFrame(edit->page, edit->header, edit->file, &edit->at);
    if (rc == FLT_SUCCESS) rc = makePageStamp(edit->save, edit->page, stampBitmap, &edit->stamp);
    return rc;
}
