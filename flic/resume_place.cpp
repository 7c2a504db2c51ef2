// resume_place.cpp -- whether a file still holds the frames that a decode
// record's resume place was taken from.
//
// A file edited in place can keep its length and its header (a page
// replaced by one of another size, with a later frame taking up the
// difference) while its frames move. So besides the header and the length,
// the last applied frame's header is read again where it was: when a frame
// before it changed size, what stands there now is other bytes, which pass
// only where they are a frame header of the same size, type and count.
#include "flic/flic_format.h"

#include <string.h>

// The file's length; the file position moves to its end.
static int32_t measureFile(int32_t file, uint32_t* length) {
    int32_t end = krnFileSeek(file, 0, KRN_SEEK_END);
    if (end < 0) return FLT_ERR_READ;
    *length = (uint32_t)end;
    return FLT_SUCCESS;
}

int32_t rememberResumeFile(FlicDecodeRecord* record, const FlicHeader* header, int32_t file) {
    FlicResumePlace* place = &record->resume;
    if (place->frames == 0) return FLT_SUCCESS;
    flicHeaderPack(header, place->header);
    int32_t result = measureFile(file, &place->fileLength);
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
    if (length != place->fileLength || (uint64_t)place->lastOffset + FLIC_FRAME_HEADER_SIZE > length) return FLT_SUCCESS;
    // The frame was read there before and the file is as long as it was:
    // a short read now is the kernel's failure, not a changed file.
    if (flicSeekTo(file, place->lastOffset, FLT_ERR_READ) != FLT_SUCCESS) return FLT_ERR_READ;
    if (krnFileRead(file, bytes, FLIC_FRAME_HEADER_SIZE) != FLIC_FRAME_HEADER_SIZE) return FLT_ERR_READ;
    *holds = memcmp(bytes, place->lastFrame, FLIC_FRAME_HEADER_SIZE) == 0;
    return FLT_SUCCESS;
}
