/* flic_format.h -- FLIC file records, chunk types, the frame layout, the
 * decode record, and the records as byte images. The routines that read
 * and write them in a file are in flic/flic_io.h.
 *
 * Records are read and written as packed little-endian byte images, field
 * by field (flicHeaderUnpack / flicHeaderPack and friends), so the layout
 * of these structs in memory never matters.
 */
#ifndef FLIC_FORMAT_H
#define FLIC_FORMAT_H

#include <stdint.h>
#include "kernel/kernel.h"
#include "flic/flt_result.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    FLIC_TYPE_FLI = 0xAF11,
    FLIC_TYPE_FLC = 0xAF12,
    FRAME_TYPE = 0xF1FA,
    /* What some old writers mark their frames with; read as FRAME_TYPE. */
    OLD_FRAME_TYPE = 0xF5FA,
    PREFIX_TYPE = 0xF100
};

enum {
    FLIC_HEADER_SIZE = 128,
    FLIC_FRAME_HEADER_SIZE = 16,
    FLIC_CHUNK_HEADER_SIZE = 6,
    FLIC_MAX_FRAMES = 4000
};

/* Where the header's 32-bit speed field sits, for readers of the raw bytes. */
enum { FLIC_SPEED_OFFSET = 16 };

/* The speed field's units: an FLC counts milliseconds, an FLI 1/70 s. */
enum { FLI_TICKS_PER_SECOND = 70, MS_PER_SECOND = 1000 };

/* The last offset a 32-bit seek reaches: nothing of a file that can be
 * read starts or ends beyond it. */
enum { FLIC_LAST_OFFSET = 0x7FFFFFFF };

/* A palette as the file and a decode record hold it: 256 entries of red,
 * green, blue. */
enum { FLIC_PALETTE_SIZE = 768 };

/* The largest image an FLI file holds. */
enum { FLI_MAX_WIDTH = 320, FLI_MAX_HEIGHT = 200 };

/* Sub-chunk types. */
enum {
    COLOR_256 = 4,
    DELTA_FLC = 7,
    COLOR_64 = 11,
    DELTA_FLI = 12,
    BLACK = 13,
    BYTE_RUN = 15,
    FLI_COPY = 16,
    PSTAMP = 18   /* the postage stamp: flic/stamp_format.h */
};

/* The frames the writers make. COLOR_CHUNK_SIZE is a COLOR_256 sub-chunk
 * of one whole-palette packet: its header, the packet count, skip and count
 * bytes, the palette's RGB bytes. A frame that shows one page takes
 * PAGE_FRAME_OVERHEAD bytes besides its pixel payload and its stamp: the
 * frame header, that colour chunk, and the header of its one FLI_COPY or
 * BYTE_RUN sub-chunk. */
enum {
    COLOR_CHUNK_SIZE = FLIC_CHUNK_HEADER_SIZE + 2 + 2 + FLIC_PALETTE_SIZE,
    PAGE_FRAME_OVERHEAD = FLIC_FRAME_HEADER_SIZE + COLOR_CHUNK_SIZE + FLIC_CHUNK_HEADER_SIZE
};

typedef struct FlicHeader {
    uint32_t size;
    uint16_t type;
    uint16_t frames;
    uint16_t width;
    uint16_t height;
    uint16_t depth;
    uint16_t flags;
    uint32_t speed;
    uint16_t reserved1;
    uint32_t created;
    uint32_t creator;
    uint32_t updated;
    uint32_t updater;
    uint16_t aspectDx;
    uint16_t aspectDy;
    uint8_t reserved2[38];
    uint32_t oframe1;
    uint32_t oframe2;
    uint8_t reserved3[40];
} FlicHeader;

typedef struct FlicFrameHeader {
    uint32_t size;
    uint16_t type;
    uint16_t chunks;
    uint16_t delay;
    uint16_t reserved;
    uint16_t width;
    uint16_t height;
} FlicFrameHeader;

typedef struct FlicChunkHeader {
    uint32_t size;
    uint16_t type;
} FlicChunkHeader;

/* Where a decode stopped, so a later load can step on from there without
 * walking the earlier frames again: the offset of frame `frames`, and what
 * showed the file unchanged when it was taken (the 16 bytes that stood at
 * that offset, when the file held them; the file header; the file length).
 * It serves only a record whose framesDecoded still equals `frames`; 0
 * means none. */
typedef struct FlicResumePlace {
    int16_t frames;
    uint32_t nextOffset;
    uint32_t nextHeld;        /* 1 when nextFrame holds the bytes at nextOffset */
    uint8_t nextFrame[FLIC_FRAME_HEADER_SIZE];
    uint8_t header[FLIC_HEADER_SIZE];
    uint32_t fileLength;
} FlicResumePlace;

/* What a decode record's image is the image of (imageSource). */
enum {
    FLIC_IMAGE_NONE = 0,     /* as made: no frame applied yet */
    FLIC_IMAGE_OF_FILE = 1,  /* framesDecoded frames of the file imageFile stamps */
    FLIC_IMAGE_SPOILT = 2    /* a decode of that file stopped part way: no page */
};

/* The running state of an animation. Allocated with krnBlockAlloc and
 * zero-filled; framesDecoded frames have been applied to bitmap. The fields
 * from resume on come after those every caller knows, and zero bytes mean
 * "none". A spoilt image keeps, in failedPage and failedResult, the page
 * whose decode failed when the file's own bytes made it fail (0: none). */
typedef struct FlicDecodeRecord {
    KrnBitmap bitmap;
    uint8_t colors[FLIC_PALETTE_SIZE];  /* 256 x red, green, blue */
    int16_t framesDecoded;
    FlicResumePlace resume;
    int32_t imageSource;
    KrnFileStamp imageFile;
    int16_t failedPage;
    int32_t failedResult;
} FlicDecodeRecord;

typedef enum FlicHeaderUpdate {
    FLT_HDR_FRAME_ADDED = 4,
    FLT_HDR_FRAME_REMOVED = 6,
    FLT_HDR_SIZE_GROWN = 7,
    /* No frame or byte added or removed: only the record's fields change. */
    FLT_HDR_FIELDS_SET = 8
} FlicHeaderUpdate;

typedef struct FlicHeaderValues {
    uint16_t frames;
    uint16_t width;
    uint16_t height;
    uint32_t speed;
    uint32_t oframe1;
    uint32_t oframe2;
} FlicHeaderValues;

/* Little-endian field access on byte images. */
static inline uint16_t flicGetU16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

static inline uint32_t flicGetU32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static inline void flicPutU16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

static inline void flicPutU32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

void flicHeaderUnpack(const uint8_t bytes[FLIC_HEADER_SIZE], FlicHeader* header);
void flicHeaderPack(const FlicHeader* header, uint8_t bytes[FLIC_HEADER_SIZE]);
void flicFrameHeaderUnpack(const uint8_t bytes[FLIC_FRAME_HEADER_SIZE], FlicFrameHeader* frame);
void flicFrameHeaderPack(const FlicFrameHeader* frame, uint8_t bytes[FLIC_FRAME_HEADER_SIZE]);
void flicChunkHeaderUnpack(const uint8_t bytes[FLIC_CHUNK_HEADER_SIZE], FlicChunkHeader* chunk);
void flicChunkHeaderPack(const FlicChunkHeader* chunk, uint8_t bytes[FLIC_CHUNK_HEADER_SIZE]);

/* 1 when a frame-level chunk of this type is a frame whose sub-chunks are
 * read (FRAME_TYPE or OLD_FRAME_TYPE), 0 for the prefix and other types. */
int32_t flicIsFrameType(uint16_t type);

/* The header of a new FLC file of width x height without frames: its
 * frames start right after it, and the rest is zero. */
void flicNewHeader(uint16_t width, uint16_t height, FlicHeader* header);
/* Milliseconds between frames for a speed field of an FLI (its ticks,
 * rounded down, at most 0xFFFFFFFF) or of any other type (as it stands). */
uint32_t flicSpeedToMs(uint16_t type, uint32_t speed);
/* oframe1, or 128 when it is 0. */
uint32_t flicFirstFrameOffset(const FlicHeader* header);
/* FLT_ERR_FORMAT when oframe1 places the frames inside the 128-byte header:
 * an edit would then write its frames over the header. */
int32_t flicCheckFrameStart(const FlicHeader* header);

#ifdef __cplusplus
}
#endif

#endif /* FLIC_FORMAT_H */
