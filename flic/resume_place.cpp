// resume_place.cpp -- whether a file still holds the frames that a decode
// record's resume place was taken from.
//
// A file edited in place can keep its length and its header (a page
// replaced by one of another size, with a later frame taking up the
// difference) while its frames move. So besides the header and the length,
// the 16 bytes that stood where the next frame starts are read again there:
// when a frame before it changed size, what stands there now is other
// bytes, which pass only where they repeat that frame's header. They are
// read when the place is taken, while the file is still open at the end of
// the decode (mostly from what was already read), and checked with the
// read the step makes anyway: that read brings the frame after the header
// too, which the step's decode then finds in the kernel's buffer.
#include "flic/flic_io.h"
#include "flic/frame_reader.h"

#include <string.h>

// The file's length; the file position moves to its end.
static int32_t measureFile(int32_t file, uint32_t* length) {
    int32_t end = krnFileSeek(file, 0, KRN_SEEK_END);
    if (end < 0) return FLT_ERR_READ;
    *length = (uint32_t)end;
    return FLT_SUCCESS;
}

// Whether the file holds the 16 bytes at offset, given its length.
static int32_t holdsFrameHeaderAt(uint32_t offset, uint32_t length) {
    return (uint64_t)offset + FLIC_FRAME_HEADER_SIZE <= length;
}

// The 16 bytes at offset, which the file is long enough to hold: a short
// read is the kernel's failure.
static int32_t readFrameHeaderAt(int32_t file, uint32_t offset, uint8_t bytes[FLIC_FRAME_HEADER_SIZE]) {
    int32_t rc = flicSeekTo(file, offset, FLT_ERR_READ);
    if (rc != FLT_SUCCESS) return rc;
    return krnFileRead(file, bytes, FLIC_FRAME_HEADER_SIZE) == FLIC_FRAME_HEADER_SIZE ? FLT_SUCCESS : FLT_ERR_READ;
}

int32_t rememberResumeFile(FlicDecodeRecord* record, const FlicHeader* header, int32_t file) {
    FlicResumePlace* place = &record->resume;
    if (place->frames == 0) return FLT_SUCCESS;
    flicHeaderPack(header, place->header);
    int32_t result = measureFile(file, &place->fileLength);
    // With nothing after the last applied frame, the place serves only a
    // file that has grown since, and a longer file fails the check anyway.
    place->nextHeld = result == FLT_SUCCESS && holdsFrameHeaderAt(place->nextOffset, place->fileLength);
    if (place->nextHeld) result = readFrameHeaderAt(file, place->nextOffset, place->nextFrame);
    if (result != FLT_SUCCESS) place->frames = 0;
    return result;
}

int32_t checkResumePlace(const FlicDecodeRecord* record, const FlicHeader* header, int32_t file, int32_t* holds) {
    const FlicResumePlace* place = &record->resume;
    *holds = 0;
    if (place->frames == 0 || place->frames != record->framesDecoded) return FLT_SUCCESS;
    uint8_t bytes[FLIC_HEADER_SIZE];
    flicHeaderPack(header, bytes);
    if (memcmp(bytes, place->header, FLIC_HEADER_SIZE) != 0) return FLT_SUCCESS;
    uint32_t length = 0;
    if (measureFile(file, &length) != FLT_SUCCESS) return FLT_ERR_READ;
    if (length != place->fileLength || !place->nextHeld) return FLT_SUCCESS;
    // The bytes were read there before and the file is as long as it was;
    // the frame that starts there comes in with them.
    if (flicSeekTo(file, place->nextOffset, FLT_ERR_READ) != FLT_SUCCESS) return FLT_ERR_READ;
    const uint8_t* next = 0;
    if (krnFileView(file, FLIC_FRAME_HEADER_SIZE, FLIC_READER_FIRST_READ, &next) < FLIC_FRAME_HEADER_SIZE)
        return FLT_ERR_READ;
    *holds = memcmp(next, place->nextFrame, FLIC_FRAME_HEADER_SIZE) == 0;
    return FLT_SUCCESS;
}
