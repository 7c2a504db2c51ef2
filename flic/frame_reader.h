/* frame_reader.h -- a file's bytes parsed in place, in the kernel handle's
 * buffer (krnFileView): one fill brings a frame header and, mostly, the
 * whole frame after it, and the decoders take their one- and two-byte
 * fields from memory without a call each. The reader keeps a position of
 * its own; the file's follows it at frameReaderClose. While a reader is
 * open, nothing else may use its file: the bytes it points at are valid
 * only until the next operation on the handle. */
#ifndef FLIC_FRAME_READER_H
#define FLIC_FRAME_READER_H

#include <stdint.h>
#include "flic/flic_format.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    /* The most one take may ask for: a whole row of the widest image
     * (65535 pixels) fits. */
    FLIC_READER_LIMIT = KRN_VIEW_LIMIT,
    /* The least a fill asks the kernel to read: a frame header and a small
     * frame together. */
    FLIC_READER_FIRST_READ = 4096
};

typedef struct FlicFrameReader {
    int32_t file;
    const uint8_t* bytes; /* the kernel's view: length bytes from start */
    uint32_t start;       /* file offset of bytes[0] */
    uint32_t length;
    uint32_t next;        /* index of the next byte to take */
    uint32_t bound;       /* fills ask to read on to here: the end of the frame being decoded */
    uint8_t* touchedRows; /* null, or a byte a row that the pixel decoders set to 1 for each row they change */
} FlicFrameReader;

/* A reader at the file's position: FLT_SUCCESS, or FLT_ERR_READ when the
 * position cannot be asked. */
int32_t frameReaderOpen(FlicFrameReader* in, int32_t file);
/* Seeks the file to the reader's position; returns result, or FLT_ERR_READ
 * for a result of FLT_SUCCESS whose seek failed. */
int32_t frameReaderClose(FlicFrameReader* in, int32_t result);
/* Moves the reader to offset: FLT_SUCCESS, or `failure` for an offset no
 * seek reaches. Bytes the view holds there are kept. */
int32_t frameReaderSeek(FlicFrameReader* in, uint64_t offset, int32_t failure);
/* Fills ask to read on to end (at most FLIC_READER_LIMIT bytes at a time). */
void frameReaderBound(FlicFrameReader* in, uint64_t end);
/* The next count bytes (at most FLIC_READER_LIMIT), viewed afresh when
 * the view holds fewer; null when the file ends before them or a read
 * fails. */
const uint8_t* frameReaderFill(FlicFrameReader* in, uint32_t count);

static inline uint32_t frameReaderPosition(const FlicFrameReader* in) { return in->start + in->next; }

static inline const uint8_t* frameReaderTake(FlicFrameReader* in, uint32_t count) {
    if (in->length - in->next < count) return frameReaderFill(in, count);
    const uint8_t* at = in->bytes + in->next;
    in->next += count;
    return at;
}

/* Fields taken as the decoders read them: FLT_SUCCESS or FLT_ERR_READ. */
static inline int32_t frameReaderByte(FlicFrameReader* in, uint8_t* value) {
    const uint8_t* at = frameReaderTake(in, 1);
    if (!at) return FLT_ERR_READ;
    *value = at[0];
    return FLT_SUCCESS;
}

static inline int32_t frameReaderWord(FlicFrameReader* in, uint16_t* value) {
    const uint8_t* at = frameReaderTake(in, 2);
    if (!at) return FLT_ERR_READ;
    *value = flicGetU16(at);
    return FLT_SUCCESS;
}

#ifdef __cplusplus
}
#endif

#endif /* FLIC_FRAME_READER_H */
