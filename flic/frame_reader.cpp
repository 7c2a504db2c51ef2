// frame_reader.cpp -- the kernel's view of a file behind frame_reader.h.
#include "flic/frame_reader.h"
#include "flic/flic_io.h"

#include <string.h>

int32_t frameReaderOpen(FlicFrameReader* in, int32_t file) {
    memset(in, 0, sizeof *in);
    in->file = file;
    int32_t at = krnFileSeek(file, 0, KRN_SEEK_CUR);
    if (at < 0) return FLT_ERR_READ;
    // The window starts empty, and with bound equal to start a fill asks for no more than the
    // first-read amount ahead until frameReaderBound raises it.
    in->start = in->bound = (uint32_t)at;
    return FLT_SUCCESS;
}

int32_t frameReaderClose(FlicFrameReader* in, int32_t result) {
    // Sought before the fields that hold the reader's place are cleared.
    int32_t sought = flicSeekTo(in->file, frameReaderPosition(in), FLT_ERR_READ);
    in->bytes = 0;
    in->length = in->next = 0;
    // An earlier failure outranks that of the seek.
    return result == FLT_SUCCESS ? sought : result;
}

int32_t frameReaderSeek(FlicFrameReader* in, uint64_t offset, int32_t failure) {
    if (offset > FLIC_LAST_OFFSET) return failure;
    // Inside the window, its end included, only next moves: start 1000 and length 500 take offset
    // 1500 as next 500.
    if (offset >= in->start && offset <= (uint64_t)in->start + in->length) {
        in->next = (uint32_t)(offset - in->start);
        return FLT_SUCCESS;
    }
    // Outside it the window is dropped; the kernel seek waits for the next fill.
    in->start = (uint32_t)offset;
    in->bytes = 0;
    in->length = in->next = 0;
    return FLT_SUCCESS;
}

void frameReaderBound(FlicFrameReader* in, uint64_t end) {
    in->bound = end > FLIC_LAST_OFFSET ? (uint32_t)FLIC_LAST_OFFSET : (uint32_t)end;
}

const uint8_t* frameReaderFill(FlicFrameReader* in, uint32_t count) {
    uint32_t at = frameReaderPosition(in);
    in->start = at;
    in->bytes = 0;
    in->length = in->next = 0;
    if (count > FLIC_READER_LIMIT || flicSeekTo(in->file, at, FLT_ERR_READ) != FLT_SUCCESS) return 0;
    uint32_t ahead = FLIC_READER_FIRST_READ;
    // bound > at is tested first, as the unsigned difference would otherwise wrap.
    if (in->bound > at && in->bound - at > ahead) ahead = in->bound - at;
    const uint8_t* bytes = 0;
    int32_t got = krnFileView(in->file, count, ahead, &bytes);
    // A negative result ends here too, leaving an empty window at the same position.
    if (got < (int32_t)count) return 0;
    in->bytes = bytes;
    in->length = (uint32_t)got;
    // The requested bytes count as consumed; those beyond them stay in the window.
    in->next = count;
    return bytes;
}
