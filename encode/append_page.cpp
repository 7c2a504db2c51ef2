// append_page.cpp -- appendPage: the page as a new last frame in place of
// the ring frame, then a new ring frame, and the file cut behind it.
#include "encode/edit_support.h"
#include "encode/encode.h"
#include "encode/writer_support.h"
#include "flic/flic_io.h"

// Seeks to the ring offset. One past the end of the file by less than a
// frame header is a last frame that lost its pad byte: the gap is filled
// with zeros. A larger gap means the counted frames are not all in the file,
// and writing there would grow it by the gap.
static int32_t reachRingOffset(int32_t file, uint32_t ring) {
    static const uint8_t zeros[FLIC_FRAME_HEADER_SIZE] = {0};
    int32_t end = krnFileSeek(file, 0, KRN_SEEK_END);
    if (end < 0) return FLT_ERR_SEEK;
    if (ring > (uint32_t)end) {
        uint32_t gap = ring - (uint32_t)end;
        if (gap >= FLIC_FRAME_HEADER_SIZE) return FLT_ERR_READ;
        if (krnFileWrite(file, zeros, gap) != (int32_t)gap) return FLT_ERR_WRITE;
    }
    return flicSeekTo(file, ring, FLT_ERR_SEEK);
}

int32_t appendPage(const PageSave* save, FlicHeader* header, FlicDecodeRecord* record, int32_t file) {
    uint32_t ring = 0, oldRing = 0;
    int32_t rc = flicReadHeader(file, header);
    if (rc == FLT_SUCCESS) rc = locateFrame(header->frames, header, file, &ring);
    if (rc == FLT_SUCCESS) rc = frameSizeAt(file, ring, &oldRing);
    if (rc != FLT_SUCCESS) return rc;
    rc = reachRingOffset(file, ring);
    if (rc != FLT_SUCCESS) return rc;
    rc = writePageFrame(save->rows, 0, header, file);
    if (rc != FLT_SUCCESS) return rc;

    uint32_t frameSize = copyFrameSize(header);
    FlicHeaderValues values;
    headerValuesOf(header, (uint16_t)(header->frames + 1), &values);
    if (header->frames == 0) values.oframe2 = ring + frameSize;
    header->frames = values.frames;
    rc = updateHeaderBy(file, (int64_t)frameSize - oldRing, &values);
    if (rc == FLT_SUCCESS) rc = writeRingFrame(save->rows, record, header, file);
    // An old ring frame longer than the new frames leaves its tail behind.
    if (rc == FLT_SUCCESS) rc = cutAfterRingFrame(header, file);
    return rc;
}
