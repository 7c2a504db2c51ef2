// ring_rebuild.cpp -- rebuildRingFrame: a new ring frame from the last
// image to the first, after an edit changed the first image.
#include "encode/edit_support.h"
#include "encode/encode.h"
#include "encode/writer_support.h"
#include "decode/decode.h"
#include "flic/flic_io.h"

// Writes the ring frame from last to first over the ring frame at `ring`
// (oldSize bytes), counts the change in the header and ends the file there.
static int32_t writeRebuiltRing(const FlicHeader* header, int32_t file, uint32_t ring, uint32_t oldSize,
                                FlicDecodeRecord* last, FlicDecodeRecord* first) {
    PageRows rows;
    initImageRows(&rows, &last->bitmap, last->colors);
    uint32_t size = 0;
    int32_t rc = writeRingBody(&rows, first, ring, &size, file);
    if (rc != FLT_SUCCESS) return rc;
    FlicHeaderValues values;
    headerValuesOf(header, header->frames, &values);
    rc = updateHeaderBy(file, (int64_t)size - oldSize, &values);
    if (rc == FLT_SUCCESS) rc = cutFileAt(file, ring + size);
    return rc;
}

// The last image (all frames) and the first (frame 0) in records of their
// own, then the new ring frame.
static int32_t rebuildFromImages(const FlicHeader* header, int32_t file, uint32_t ring, uint32_t oldSize) {
    FlicDecodeRecord* last = 0;
    FlicDecodeRecord* first = 0;
    int32_t rc = openDecodeRecord(header, &last);
    if (rc == FLT_SUCCESS) rc = openDecodeRecord(header, &first);
    if (rc == FLT_SUCCESS) rc = decodeFrames(header, file, last, header->frames, 0);
    if (rc == FLT_SUCCESS) rc = decodeFrames(header, file, first, 1, 0);
    if (rc == FLT_SUCCESS) rc = writeRebuiltRing(header, file, ring, oldSize, last, first);
    closeDecodeRecord(first);
    closeDecodeRecord(last);
    return rc;
}

// A file without a ring frame (its last page deleted) is left without one:
// nothing at off(frames) is a frame to replace, and bytes there that are no
// frame (padding) are cut, as an edit that writes a ring frame cuts them.
int32_t rebuildRingFrame(int32_t file) {
    FlicHeader header;
    uint32_t ring = 0, oldSize = 0;
    int32_t rc = flicReadHeader(file, &header);
    if (rc == FLT_SUCCESS && header.frames == 0) return FLT_SUCCESS;
    if (rc == FLT_SUCCESS) rc = locateFrame(header.frames, &header, file, &ring);
    if (rc == FLT_SUCCESS) rc = frameSizeAt(file, ring, &oldSize);
    if (rc != FLT_SUCCESS) return rc;
    if (oldSize == 0) return cutFileAt(file, ring);
    return rebuildFromImages(&header, file, ring, oldSize);
}
