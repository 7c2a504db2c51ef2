/* edit_support.h -- pieces shared by the in-place edits (append, insert,
 * replace, delete, ring-frame rebuild): the frame that shows a saved page,
 * file cutting, and the splice of new frames in place of old ones. */
#ifndef EDIT_SUPPORT_H
#define EDIT_SUPPORT_H

#include <stdint.h>
#include "encode/page_rows.h"
#include "flic/flic_format.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of a self-contained frame (COLOR_256 + FLI_COPY) of the header's
 * size, without a stamp. */
uint32_t copyFrameSize(const FlicHeader* header);

/* Writes, at the current position, the frame that shows the page being
 * saved: frame header, PSTAMP (when stamp is not null; the stamp is freed
 * once written), COLOR_256 from the page's palette, FLI_COPY rows. */
int32_t writePageFrame(const PageRows* page, KrnBitmap* stamp, const FlicHeader* header, int32_t file);

/* The postage stamp of page 1 when the save has a stamp source: *made
 * points at stamp then, else it is null. */
int32_t makePageStamp(const PageSave* save, int32_t page, KrnBitmap* stamp, KrnBitmap** made);

/* The header record of an insert or replace at page: oframe2 moves to the
 * end of the new first frame (of stampSize stamp bytes) when page is 1. */
void pageEditValues(const FlicHeader* header, uint16_t frames, int32_t page, uint32_t before, uint32_t stampSize,
                    FlicHeaderValues* values);

/* The size of the frame chunk at offset, or 0 when the bytes there are no
 * frame header: fewer than 16 bytes, a type that is no frame's, a size
 * below 16 or one that passes the end of the file. */
int32_t frameSizeAt(int32_t file, uint32_t offset, uint32_t* size);

/* Ends the file at offset (truncateFileAt) when offset lies inside it. */
int32_t cutFileAt(int32_t file, uint32_t offset);

/* The end of the ring frame (frame `frames` of header), or where it would
 * start when none is there. */
int32_t ringFrameEnd(const FlicHeader* header, int32_t file, uint32_t* end);

/* Ends the file right after the ring frame, or where it would start. */
int32_t cutAfterRingFrame(const FlicHeader* header, int32_t file);

/* What an insert or a replace works on: the page saved (null for none),
 * the stamp of page 1 (or null), the page and the offsets off(page - 1)
 * and off(page). */
typedef struct PageEdit {
    const PageSave* save;
    const FlicHeader* header;
    FlicDecodeRecord* record;
    KrnBitmap* stamp;
    int32_t page;
    uint32_t before;
    uint32_t at;
    int32_t file;
} PageEdit;

/* Locates off(page - 1) and off(page), then makes the stamp of page 1. */
int32_t startPageEdit(PageEdit* edit, KrnBitmap* stampBitmap);

/* The frames a splice writes: none; the page being saved (with the stamp,
 * when there is one); the record's image as a self-contained frame; a new
 * ring frame from the page, with the file cut behind it. */
typedef enum SpliceFrame { SPLICE_NOTHING, SPLICE_PAGE, SPLICE_RECORD_IMAGE, SPLICE_RING } SpliceFrame;

/* One edit's splice. The bytes from tail to the end of the file move to
 * start at `to`; `frame` is written at the edit's `before`; the header
 * counts `removed` bytes out and `added` in, with values: in one update of
 * the net change, or (countApart) in two, the removal first; `next` is
 * written after that; a changed first image gets a rebuilt ring frame. */
typedef struct Splice {
    uint32_t tail;
    uint32_t to;
    uint32_t removed;
    uint32_t added;
    int32_t countApart;
    FlicHeaderValues values;
    SpliceFrame frame;
    SpliceFrame next;
    int32_t rebuildRing;
} Splice;

int32_t spliceFrames(const PageEdit* edit, const Splice* splice);

#ifdef __cplusplus
}
#endif

#endif /* EDIT_SUPPORT_H */
