// remove_frame.cpp -- removeFrame: page P taken out of a file, the image
// of page P + 1 stored again as a self-contained frame in place of frames
// P - 1 and P.
#include "encode/edit_support.h"
#include "encode/encode.h"
#include "decode/decode.h"
#include "flic/flic_io.h"

// Frames P - 1 and P give way to the image of page P + 1 as one
// self-contained frame. Deleting page 1 changes the first image, so the
// ring frame is rebuilt to loop to the new one.
static int32_t replaceTwoFrames(const FlicHeader* header, int32_t page, FlicDecodeRecord* record, int32_t file) {
    PageEdit e = {0, header, record, 0, page, 0, 0, file};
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

int32_t removeFrame(int32_t pageNumber, FlicDecodeRecord* record, int32_t file) {
    FlicHeader header;
    int32_t rc = flicSeekTo(file, 0, FLT_ERR_SEEK);
    if (rc != FLT_SUCCESS) return rc;
    if (flicReadHeader(file, &header) != FLT_SUCCESS) return FLT_ERR_READ;
    int32_t page = pageNumber > header.frames ? header.frames : pageNumber;
    if (page < 1) return FLT_ERR_BAD_PAGE;
    return replaceTwoFrames(&header, page, record, file);
}
