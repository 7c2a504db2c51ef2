// resume_place.cpp -- whether a file still holds the frames that a decode
// record's resume place was taken from.
//
// A file edited in place can keep its length and its header (a page
// replaced by one of another size, with a later frame taking up the
// difference) while its frames move. So besides the header and the length,
// the last applied frame's header is read again where it was: had any
// frame before it changed size, other bytes would stand there.
#include "flic/flic_format.h"
#include "filter/filter_api.h"

#include <string.h>

// The file's length; the file position moves to its end.
static int32_t measureFile(int32_t file, uint32_t* length) {
    int32_t end = krnFileSeek(file, 0, KRN_SEEK_END);
    if (end < 0) return FLT_ERR_READ;
    *length = (uint32_t)end;
    return FLT_SUCCESS;
}

void rememberResumeFile(FlicDecodeRecord* record, const FlicHeader* header, int32_t file) {
    FlicResumePlace* place = &record->resume;
    if (place->frames == 0) return;
    flicHeaderPack(header, place->header);
    if (measureFile(file, &place->fileLength) != FLT_SUCCESS) place->frames = 0;
}

int32_t resumePlaceHolds(const FlicDecodeRecord* record, const FlicHeader* header, int32_t file) {
    const FlicResumePlace* place = &record->resume;
    if (place->frames == 0 || place->frames != record->framesDecoded) return 0;
    uint8_t bytes[FLIC_HEADER_SIZE];
    flicHeaderPack(header, bytes);
    if (memcmp(bytes, place->header, FLIC_HEADER_SIZE) != 0) return 0;
    uint32_t length = 0;
    if (measureFile(file, &length) != FLT_SUCCESS || length != place->fileLength) return 0;
    if (place->lastOffset > 0x7FFFFFFFu) return 0;
    if (krnFileSeek(file, (int32_t)place->lastOffset, KRN_SEEK_SET) < 0) return 0;
    if (krnFileRead(file, bytes, FLIC_FRAME_HEADER_SIZE) != FLIC_FRAME_HEADER_SIZE) return 0;
    return memcmp(bytes, place->lastFrame, FLIC_FRAME_HEADER_SIZE) == 0;
}
