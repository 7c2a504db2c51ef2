// frame_decoder.cpp -- decodeFrames: walks frame chunks, reads colour
// chunks itself and hands pixel chunks to their decoders, all through one
// frame reader, which reads each frame whole ahead of its sub-chunks.
#include "decode/decode.h"
#include "decode/pixel_rows.h"
#include "flic/flic_io.h"

#include <string.h>

// COLOR_256 (scale 1) or COLOR_64 (scale 4): the packets go into a working
// copy that replaces colors only when all were read, then a new handle,
// which the record's bitmap takes in place of the one it held.
static int32_t decodeColorChunk(FlicFrameReader* in, FlicDecodeRecord* record, uint32_t scale) {
    uint8_t working[FLIC_PALETTE_SIZE];
    uint16_t packets;
    if (frameReaderWord(in, &packets) != FLT_SUCCESS) return FLT_ERR_READ;
    memcpy(working, record->colors, sizeof working);
    int32_t result = readColorPackets(in, working, packets, scale);
    if (result != FLT_SUCCESS) return result;
    memcpy(record->colors, working, sizeof working);
    KrnPalette* handle = 0;
    result = makePaletteHandle(record->colors, &handle, 256);
    if (result != FLT_SUCCESS) return result;
    record->bitmap.flags &= ~KRN_BITMAP_PALETTE_FLAG;
    result = krnBitmapSetPalette(&record->bitmap, handle);
    return result == KRN_SUCCESS ? FLT_SUCCESS : result;
}

// The payload of one sub-chunk, the reader standing at it.
static int32_t decodeChunkPayload(const FlicHeader* header, FlicFrameReader* in, FlicDecodeRecord* record,
                                  uint16_t type) {
    KrnBitmap* bitmap = &record->bitmap;
    int32_t width = header->width, height = header->height;
    switch (type) {
    case COLOR_256: return decodeColorChunk(in, record, 1);
    case COLOR_64: return decodeColorChunk(in, record, 4);
    case DELTA_FLC: return decodeDeltaFlcPayload(width, height, bitmap, in);
    case DELTA_FLI: return decodeDeltaFliPayload(width, height, bitmap, in);
    case BLACK: return decodeBlackPayload(width, height, bitmap, in);
    case BYTE_RUN: return decodeByteRunPayload(width, height, bitmap, in);
    case FLI_COPY: return decodeCopyPayload(width, height, bitmap, in);
    case PSTAMP: return FLT_SUCCESS;  // skipped: the seek to the chunk's end passes over it
    default: return FLT_ERR_FORMAT;
    }
}

// One sub-chunk of a frame that ends at frameEnd, then the seek to its
// end, which *end receives. A size below the 6 bytes of its own header is
// refused: the next header would be read from inside this one, and the
// loop could go backwards or stand still. A payload that took more bytes
// than its chunk holds is refused too: the chunk was malformed, and going
// back for the next header would let a file of many small chunks make every
// one of them read on to the end of the file.
//
// The last sub-chunk may declare an end past its frame's (some writers
// count a byte too many there): it is held to the frame's end instead.
// Nothing is read after it but the next frame, at the frame's end, so
// whatever the overrun declared, a payload that stays inside the frame
// reads no byte twice; one that runs past it is refused. Any other
// sub-chunk keeps its declared end, and the frame's check refuses one that
// passes the frame.
static int32_t decodeSubChunk(const FlicHeader* header, FlicFrameReader* in, FlicDecodeRecord* record,
                              uint64_t frameEnd, int32_t last, uint64_t* end) {
    const uint8_t* bytes = frameReaderTake(in, FLIC_CHUNK_HEADER_SIZE);
    if (bytes == 0) return FLT_ERR_READ;
    FlicChunkHeader chunk;
    flicChunkHeaderUnpack(bytes, &chunk);
    if (chunk.type < COLOR_256 || chunk.type > PSTAMP) return FLT_ERR_FORMAT;
    if (chunk.size < FLIC_CHUNK_HEADER_SIZE) return FLT_ERR_FORMAT;
    uint32_t payload = frameReaderPosition(in);
    *end = (uint64_t)payload - FLIC_CHUNK_HEADER_SIZE + chunk.size;
    if (last && *end > frameEnd) *end = frameEnd;
    int32_t result = decodeChunkPayload(header, in, record, chunk.type);
    if (result != FLT_SUCCESS) return result;
    if ((uint64_t)frameReaderPosition(in) > *end) return FLT_ERR_FORMAT;
    // A target no 32-bit offset reaches counts as a failed read: no file
    // that can be read is that long.
    return frameReaderSeek(in, *end, FLT_ERR_READ);
}

// The sub-chunks of a frame that ends at frameEnd. Sub-chunks that run past
// it are refused, as a payload past its chunk is: the next frame starts at
// frameEnd, and going back there would read those bytes again.
static int32_t decodeSubChunks(const FlicHeader* header, FlicFrameReader* in, FlicDecodeRecord* record,
                               uint16_t chunks, uint64_t frameEnd) {
    uint64_t end = 0;
    for (uint32_t i = 0; i < chunks; ++i) {
        int32_t result = decodeSubChunk(header, in, record, frameEnd, i + 1 == chunks, &end);
        if (result != FLT_SUCCESS) return result;
    }
    return end > frameEnd ? FLT_ERR_FORMAT : FLT_SUCCESS;
}

// One chunk on the frame level, the reader standing at its start `at`; the
// reader is left where the next one starts, and *next receives that offset.
// Every chunk ends `size` bytes after its start, as frame location counts
// it, so a frame whose size counts a pad byte after its sub-chunks gives
// the same pages whichever way they are reached. A size below the 16 bytes
// of the chunk's own header is refused, so the walk can neither stand still
// nor run backwards.
static int32_t decodeFrameChunk(const FlicHeader* header, FlicFrameReader* in, FlicDecodeRecord* record,
                                uint32_t at, FlicFrameHeader* frame, uint32_t* next) {
    const uint8_t* bytes = frameReaderTake(in, FLIC_FRAME_HEADER_SIZE);
    if (bytes == 0) return FLT_ERR_READ;
    flicFrameHeaderUnpack(bytes, frame);
    if (frame->size < FLIC_FRAME_HEADER_SIZE) return FLT_ERR_FORMAT;
    // A prefix chunk is taken to sit directly after the file header. One
    // found further on whose size leads back to or before itself is
    // refused: the walk would go round over the same frames until the
    // header's count was used up, work that no byte of the file backs.
    uint32_t start = frame->type == PREFIX_TYPE ? (uint32_t)FLIC_HEADER_SIZE : at;
    uint64_t end = (uint64_t)start + frame->size;
    if (end <= at) return FLT_ERR_FORMAT;
    if (flicIsFrameType(frame->type)) {
        // The frame's bytes come in with as few reads as the kernel's buffer allows.
        frameReaderBound(in, end);
        int32_t result = decodeSubChunks(header, in, record, frame->chunks, end);
        if (result != FLT_SUCCESS) return result;
    }
    // The size passed the check above: what the step refuses is an end
    // beyond a seek's reach, a failed read as for the sub-chunks.
    int32_t result = flicStepOffset(&start, frame->size, FLIC_FRAME_HEADER_SIZE, FLT_ERR_READ);
    if (result == FLT_SUCCESS) result = frameReaderSeek(in, start, FLT_ERR_READ);
    if (result == FLT_SUCCESS) *next = start;
    return result;
}

// decodeFramesFrom through the reader, which is left where the frame after
// them starts.
static int32_t decodeFramesWith(const FlicHeader* header, FlicFrameReader* in, FlicDecodeRecord* record,
                                uint16_t count, int32_t start, uint32_t offset) {
    FlicResumePlace place;
    memset(&place, 0, sizeof place);
    FlicFrameHeader frame;
    memset(&frame, 0, sizeof frame);
    uint32_t at = offset;
    int32_t result = frameReaderSeek(in, offset, FLT_ERR_READ);
    for (uint32_t i = 0; result == FLT_SUCCESS && i < count; ++i)
        result = decodeFrameChunk(header, in, record, at, &frame, &at);
    if (result != FLT_SUCCESS) return result;
    if (count > 0) {
        place.frames = (int16_t)(start + count);
        place.nextOffset = at;
    }
    record->resume = place;
    record->framesDecoded = (int16_t)(start + count);
    return FLT_SUCCESS;
}

int32_t decodeFramesFrom(const FlicHeader* header, int32_t file, FlicDecodeRecord* record, uint16_t count,
                         int32_t start, uint32_t offset) {
    return decodeFramesMarking(header, file, record, count, start, offset, 0);
}

int32_t decodeFramesMarking(const FlicHeader* header, int32_t file, FlicDecodeRecord* record, uint16_t count,
                            int32_t start, uint32_t offset, uint8_t* touchedRows) {
    FlicFrameReader in;
    int32_t result = frameReaderOpen(&in, file);
    in.touchedRows = touchedRows;
    if (result == FLT_SUCCESS) result = decodeFramesWith(header, &in, record, count, start, offset);
    return frameReaderClose(&in, result);
}

int32_t decodeFrames(const FlicHeader* header, int32_t file, FlicDecodeRecord* record, uint16_t count,
                     int32_t start) {
    uint32_t offset;
    int32_t result = locateFrame(start, header, file, &offset);
    if (result != FLT_SUCCESS) return result;
    return decodeFramesFrom(header, file, record, count, start, offset);
}
