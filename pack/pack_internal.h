/* pack_internal.h -- what the packer's pieces share: the session of one
 * pack (of a file or of a stream of pages), the frame kinds and the chunk
 * writers. */
#ifndef PACK_INTERNAL_H
#define PACK_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include "pack/pack.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Frame 0, a frame after it, or the ring frame after the last. */
typedef enum PackFrameKind { PACK_FIRST, PACK_NEXT, PACK_RING } PackFrameKind;

typedef struct PackSession {
    FlicHeader source;            /* the source's header as read (a stream: as the module would write it) */
    uint16_t type;                /* the target's variant */
    int32_t in;                   /* source file, or -1 */
    int32_t out;                  /* target file */
    FlicDecodeRecord* current;    /* the source decoded up to the frame being packed */
    FlicDecodeRecord* previous;   /* the image before it, as the target shows it */
    FlicDecodeRecord* first;      /* page 1, for the ring frame (a stream reads it back instead) */
    uint8_t* rowA;                /* a row buffer of the width */
    uint8_t* line;                /* encoded lines: PACK_BATCH_BYTES(width) */
    uint8_t* work;                /* the line encoders' work area: packLineWorkBytes(width) */
    uint8_t* changed;             /* a step's changed rows: 1 for each row that differs */
    uint32_t colorsRounded;
} PackSession;

/* Room for one encoded BYTE_RUN, DELTA_FLI or DELTA_FLC line of w pixels,
 * line-skip words before it included. */
#define PACK_LINE_BYTES(w) (2u * (uint32_t)(w) + 16u)
/* Room for the lines a delta gathers before it writes them: one write for
 * many lines rather than one a line. */
#define PACK_BATCH_BYTES(w) (PACK_LINE_BYTES(w) + 16384u)

/* Lines gathered in bytes (PACK_BATCH_BYTES of the width) for file, or
 * only counted (file < 0). */
typedef struct LineBatch {
    uint8_t* bytes;
    uint32_t used, capacity, room, total;  /* room: PACK_LINE_BYTES of the width */
    int32_t file;
} LineBatch;

LineBatch lineBatch(uint8_t* bytes, int32_t width, int32_t file);
/* Where the next line of at most PACK_LINE_BYTES goes, writing out what is
 * gathered first when it would not fit; null when that write failed. */
uint8_t* batchRoom(LineBatch* b);
/* Takes n bytes written at batchRoom as gathered. */
void batchTake(LineBatch* b, uint32_t n);
/* Writes out what is gathered; FLT_SUCCESS or FLT_ERR_WRITE. */
int32_t batchFlush(LineBatch* b);

/* The packer's delta lines: the cheapest packets (by exact cost along the
 * row) that turn previous into next, written to line, with work an area of
 * packLineWorkBytes(width). packDeltaFliLine returns the bytes of the
 * DELTA_FLI line (1 for an unchanged row), 0 when it would need more
 * packets than its count byte holds; packDeltaFlcLine returns the bytes of
 * the DELTA_FLC line (a last-pixel word where that is cheaper for an odd
 * row, the packet count, the packets), 0 for an unchanged row. */
uint32_t packLineWorkBytes(int32_t width);
uint32_t packDeltaFliLine(const uint8_t* previous, const uint8_t* next, int32_t width, uint8_t* line, uint8_t* work);
uint32_t packDeltaFlcLine(const uint8_t* previous, const uint8_t* next, int32_t width, uint8_t* line, uint8_t* work);
/* The packer's BYTE_RUN line of a row of width >= 1 pixels, chosen the same
 * way; returns its bytes. */
uint32_t packByteRunLine(const uint8_t* row, int32_t width, uint8_t* line, uint8_t* work);

/* Row r of an image as it is stored (bottom-up images counted from the top). */
const uint8_t* packRow(const KrnBitmap* image, int32_t r);

/* The current and previous images and the buffers of the source's
 * width (first is left to the caller); closePackSession frees whatever
 * was made and closes the files that are open. */
int32_t openPackImages(PackSession* s);
/* Only the buffers (a worker's session, which borrows its images). */
int32_t openPackScratch(PackSession* s);
/* Creates (or truncates) the target and reserves its header, which
 * finishPackedFile writes last. */
int32_t openPackTarget(PackSession* s, const char* target);
void closePackSession(PackSession* s);

/* Frame 0's postage stamp: the source's PSTAMP sub-chunk at offset at,
 * copied byte for byte (chunk set), or a stamp bitmap written as the
 * module writes one (made set). */
typedef struct PackStamp {
    const FlicChunkHeader* chunk;
    uint32_t at;
    KrnBitmap* made;
} PackStamp;

/* One step of the target: the frame that turns before into after (images
 * and colours), written at the current position of the target, which is
 * left at the frame's end. stamp is null for none. */
int32_t writePackedFrame(PackSession* s, PackFrameKind kind, FlicDecodeRecord* before, FlicDecodeRecord* after,
                         const PackStamp* stamp);

/* After the ring frame: the header (speed from options, oframe2 the start
 * of frame 1), the report, and the file cut at the current position. */
int32_t finishPackedFile(PackSession* s, const FlicPackOptions* options, uint32_t oframe2, FlicPackReport* report);

/* The pixel sub-chunk of a step: the smallest of the kind's candidates,
 * none (*size 0) when a frame after the first leaves the image as it was.
 * *size is its bytes; the target is left at its end. */
int32_t writePixelChunk(PackSession* s, PackFrameKind kind, FlicDecodeRecord* before, FlicDecodeRecord* after,
                        uint32_t* size);

/* The colour sub-chunk of a step (COLOR_256 in FLC, COLOR_64 in FLI): the
 * whole palette for frame 0, the whole palette for a ring frame whose
 * colours differ, else one packet per run of changed entries. *written is
 * 0 when no chunk was needed. */
int32_t writeColorChanges(int32_t file, uint16_t type, PackFrameKind kind, const uint8_t before[FLIC_PALETTE_SIZE],
                          const uint8_t after[FLIC_PALETTE_SIZE], int32_t* written);

/* Rounds colours in place to what an FLI holds (multiples of 4, at most
 * 252) and returns the number of components changed. */
uint32_t roundToSixBits(uint8_t colors[FLIC_PALETTE_SIZE]);

/* Marks in changed (one flag a row) the rows that differ between the two
 * images; returns their number. */
int32_t markChangedRows(const KrnBitmap* before, const KrnBitmap* after, uint8_t* changed);

/* The session's buffers and the changed rows of a step (markChangedRows). */
typedef struct DeltaStep {
    const KrnBitmap* before;
    const KrnBitmap* after;
    const uint8_t* changed;
    uint8_t* line;
    uint8_t* work;
} DeltaStep;

/* A DELTA_FLI or DELTA_FLC sub-chunk turning before into after, at the
 * current position, where it is left at the chunk's end; *size is its
 * bytes. */
int32_t writeDeltaFliChunk(const DeltaStep* d, int32_t file, uint32_t* size);
int32_t writeDeltaFlcChunk(const DeltaStep* d, int32_t file, uint32_t* size);
/* The bytes writeDeltaFlcChunk would write, in *size. */
int32_t measureDeltaFlcChunk(const DeltaStep* d, uint32_t* size);
/* 0 when a sample of the rows says DELTA_FLC would clearly be larger than
 * DELTA_FLI for this step, so it need not be measured. */
int32_t deltaFlcMayBeatFli(const DeltaStep* d);

/* Copies size bytes of the source at offset at to the target's current position. */
int32_t copySourceBytes(PackSession* s, uint32_t at, uint32_t size);

/* Applies the source frame at *offset to the current image (its colours
 * rounded for an FLI target) and moves *offset to the next frame, as the
 * frames are located: by each frame's size. */
int32_t decodeSourceFrame(PackSession* s, uint32_t* offset);

/* How bytes are copied into an image: memcpy, or copyForWorkers. */
typedef void* (*PackCopy)(void* to, const void* from, size_t n);

/* A page given as width x height indices (top row first) and 256 RGB
 * colours, as the image of page, scaled to its size (nearest neighbour, as
 * the module scales a page it appends) when the sizes differ; the colours
 * are attached as a decoded page's are (a postage stamp is made through
 * them). */
int32_t takePage(PackSession* s, FlicDecodeRecord* page, const uint8_t* indices, int32_t width, int32_t height,
                 const uint8_t palette[FLIC_PALETTE_SIZE]);

/* The same without the colour object (a page no stamp is made from), its
 * rows put in by copy. */
int32_t takePageImage(PackSession* s, FlicDecodeRecord* page, const uint8_t* indices, int32_t width, int32_t height,
                      const uint8_t palette[FLIC_PALETTE_SIZE], PackCopy copy);

/* Copies the rows of from into to (both of one size, open for access). */
int32_t copyImage(KrnBitmap* from, KrnBitmap* to, uint8_t* row);
int32_t copyImageWith(KrnBitmap* from, KrnBitmap* to, uint8_t* row, PackCopy copy);

/* The frames after the first, encoded on worker threads and written to
 * the session's target in page order, byte for byte as writePackedFrame
 * writes them one after another; from the second page handed in until
 * finishPackPool returns, the pool alone writes to the target. openPackPool
 * leaves *pool null where one thread is to do it all (FLIC_THREADS=1, or
 * one core). */
typedef struct PackPool PackPool;
int32_t openPackPool(const PackSession* s, PackPool** pool);
/* Called on the calling thread as frames are written: done counts frame 0
 * too. */
void setPackPoolProgress(PackPool* pool, FlicPackProgress progress, void* context, int32_t frames);
/* The next page, copied (row: a buffer of the width): the first is the
 * image frame 1 starts from (frame 0 is the caller's), each later one adds
 * the frame to it from the page before. Returns the first failure of a
 * frame before it, in page order. */
int32_t packPoolAdd(PackPool* pool, FlicDecodeRecord* page, uint8_t* row);
/* packPoolAdd in two steps, for a page made in place: *page is the image
 * the next page is to be put in (once its slot is free), which
 * packPoolTakePage then takes as packPoolAdd would. Rows copied into it
 * go best through copyForWorkers: a worker reads them next, and this
 * thread's copy of them would slow both. */
int32_t packPoolNextPage(PackPool* pool, FlicDecodeRecord** page);
void packPoolTakePage(PackPool* pool);
void* copyForWorkers(void* to, const void* from, size_t n);
/* The last page handed in, or null; valid until the next page. */
FlicDecodeRecord* packPoolLastPage(PackPool* pool);
/* Waits until the remaining frames are written; *oframe2 is set to where
 * frame 1 starts once there is one. */
int32_t finishPackPool(PackPool* pool, uint32_t* oframe2);
/* Stops the workers and frees the pool; null is ignored. */
void closePackPool(PackPool* pool);

#ifdef __cplusplus
}
#endif

#endif /* PACK_INTERNAL_H */
