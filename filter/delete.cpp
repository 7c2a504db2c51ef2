// delete.cpp -- fltDeletePage and removeFrame: one page taken out of a
// FLIC file in place.
#include "filter/filter_internal.h"
#include "decode/decode.h"
#include "encode/edit_support.h"

// Cuts the file at `end`, where the removed frames began, and counts one
// frame less with the given record. The header counted the frames up to
// the end of the ring frame, or of the last frame without one, at most to
// the end of the file; bytes after that (padding) go with the cut but were
// never in its size.
static int32_t cutFramesAt(const FlicHeader* header, int32_t file, uint32_t end, const FlicHeaderValues* values) {
    uint32_t counted = 0;
    int32_t rc = ringFrameEnd(header, file, &counted);
    if (rc != FLT_SUCCESS) return rc;
    int32_t fileEnd = krnFileSeek(file, 0, KRN_SEEK_END);
    if (fileEnd < 0) return FLT_ERR_SEEK;
    // A frame that starts beyond the end is not in the file: cutting there
    // would grow the file by the gap instead of shortening it.
    if ((uint32_t)fileEnd < end) return FLT_ERR_READ;
    if (counted > (uint32_t)fileEnd) counted = (uint32_t)fileEnd;
    rc = shiftFileTail(file, (uint32_t)fileEnd, end);
    if (rc != FLT_SUCCESS) return rc;
    return updateHeader(file, counted - end, FLT_HDR_FRAME_REMOVED, values);
}

// The only frame goes, whatever page was asked for.
static int32_t deleteOnlyFrame(const FlicHeader* header, int32_t file) {
    FlicHeaderValues values;
    headerValuesOf(header, 0, &values);
    values.oframe2 = header->oframe1;
    return cutFramesAt(header, file, flicFirstFrameOffset(header), &values);
}

// The last page goes together with the ring frame after it.
static int32_t deleteLastPage(const FlicHeader* header, int32_t file) {
    uint32_t last = 0;
    int32_t rc = locateFrame(header->frames - 1, header, file, &last);
    if (rc != FLT_SUCCESS) return rc;
    FlicHeaderValues values;
    headerValuesOf(header, (uint16_t)(header->frames - 1), &values);
    return cutFramesAt(header, file, last, &values);
}

static int32_t deleteWithRebuild(FltDeleteArgs* args, const FlicHeader* header, int32_t file) {
    FlicDecodeRecord* record = 0;
    int32_t rc = openDecodeRecord(header, &record);
    if (rc == FLT_SUCCESS) rc = removeFrame(args, record, file);
    closeDecodeRecord(record);
    return rc;
}

// Refused before anything is written: a header the readers refuse, any
// page of a file without frames, and a page below 1 where there is more
// than one frame to choose from. The only frame of a file goes whatever
// page is asked.
static int32_t deleteFromFile(FltDeleteArgs* args, int32_t file) {
    FlicHeader header;
    int32_t rc = flicReadHeader(file, &header);
    if (rc == FLT_SUCCESS) rc = validateHeader(&header, 0, 0);
    if (rc != FLT_SUCCESS) return rc;
    if (header.frames == 0 || (header.frames > 1 && args->pageNumber < 1)) return FLT_ERR_BAD_PAGE;
    rc = flicCheckFrameStart(&header);
    if (rc != FLT_SUCCESS) return rc;
    if (header.frames == 1) return deleteOnlyFrame(&header, file);
    if (args->pageNumber == header.frames) return deleteLastPage(&header, file);
    return deleteWithRebuild(args, &header, file);
}

int32_t FLT_CALL fltDeletePage(FltDeleteArgs* args) {
    if (!args || !args->fileName) return FLT_ERR_NO_FILENAME;
    int32_t file = krnFileOpen(args->fileName, KRN_OPEN_READWRITE, KRN_PERMISSION_WRITE);
    if (file < 0) return FLT_ERR_OPEN;
    int32_t rc = deleteFromFile(args, file);
    krnFileClose(file);
    return rc;
}

// Frames P - 1 and P give way to the image of page P + 1 as one
// self-contained frame. Deleting page 1 changes the first image, so the
// ring frame is rebuilt to loop to the new one.
static int32_t replaceTwoFrames(const FlicHeader* header, int32_t page, FlicDecodeRecord* record, int32_t file) {
    PageEdit e = {0, header, 0, 0, record, 0, page, 0, 0, file};
    uint32_t after = 0;
    int32_t rc = locateFrame(page - 1, header, file, &e.before);
    if (rc == FLT_SUCCESS) rc = locateFrame(page, header, file, &e.at);
    if (rc == FLT_SUCCESS) rc = locateFrame(page + 1, header, file, &after);
    if (rc == FLT_SUCCESS) rc = decodeFrames(header, file, record, (uint16_t)(page + 1), 0);
    if (rc != FLT_SUCCESS) return rc;
    uint32_t frameSize = copyFrameSize(header);
    Splice s = {after, e.before + frameSize, after - e.before, frameSize, 0, {0, 0, 0, 0, 0, 0},
                SPLICE_RECORD_IMAGE, SPLICE_NOTHING, page == 1};
    headerValuesOf(header, (uint16_t)(header->frames - 1), &s.values);
    if (page == 1) s.values.oframe2 = e.before + frameSize;
    return spliceFrames(&e, &s);
}

int32_t removeFrame(FltDeleteArgs* args, FlicDecodeRecord* record, int32_t file) {
    FlicHeader header;
    int32_t rc = flicSeekTo(file, 0, FLT_ERR_SEEK);
    if (rc != FLT_SUCCESS) return rc;
    if (flicReadHeader(file, &header) != FLT_SUCCESS) return FLT_ERR_READ;
    int32_t page = args->pageNumber > header.frames ? header.frames : args->pageNumber;
    if (page < 1) return FLT_ERR_BAD_PAGE;
    return replaceTwoFrames(&header, page, record, file);
}
