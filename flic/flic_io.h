/* flic_io.h -- the container routines over an open file: records read and
 * written, seeks and steps, the sub-chunk search, the resume place, decode
 * records' making and release, frame location, header upkeep, tail moving
 * and truncation. */
#ifndef FLIC_IO_H
#define FLIC_IO_H

#include <stdint.h>
#include "flic/flic_format.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Seeks to 0 and reads the 128-byte header: FLT_SUCCESS or FLT_ERR_READ. */
int32_t flicReadHeader(int32_t file, FlicHeader* header);
/* Reads a 16-byte frame header / 6-byte chunk header at the current position. */
int32_t flicReadFrameHeader(int32_t file, FlicFrameHeader* frame);
int32_t flicReadChunkHeader(int32_t file, FlicChunkHeader* chunk);
/* Writes a 6-byte chunk header at the current position: FLT_SUCCESS or FLT_ERR_WRITE. */
int32_t flicWriteChunkHeader(int32_t file, uint32_t size, uint16_t type);
/* An absolute seek: FLT_SUCCESS, or `failure` when the kernel fails or the
 * offset lies beyond what a seek reaches. */
int32_t flicSeekTo(int32_t file, uint64_t offset, int32_t failure);
/* Steps *at on by a stored size and seeks there. A size below least (a step
 * that would stand still or land inside the header it belongs to), or one
 * that carries *at past what a seek reaches, is `bad`, so a hostile file can
 * neither loop nor rewind; a failed seek is FLT_ERR_READ. */
int32_t flicStepForward(int32_t file, uint32_t* at, uint32_t size, uint32_t least, int32_t bad);
/* The same step of *at without the seek. */
int32_t flicStepOffset(uint32_t* at, uint32_t size, uint32_t least, int32_t bad);
/* Looks through a frame's `chunks` sub-chunks, the file at the first of
 * them, *at its offset, for the first of `type`: *found tells whether the
 * file is left at its payload, *at then at the sub-chunk's start and *chunk
 * holding its header. A short sub-chunk header is `shortRead`; a size that
 * would not move forward, or carry past what a seek reaches, FLT_ERR_FORMAT. */
int32_t flicFindSubChunk(int32_t file, uint16_t chunks, uint32_t* at, uint16_t type, int32_t shortRead,
                         FlicChunkHeader* chunk, int32_t* found);

/* The resume place: rememberResumeFile notes the file's header and length
 * once a decode has noted where it stopped; checkResumePlace sets *holds
 * to 1 when the file still matches and the record may step on from the
 * place, 0 when it must walk. Both return FLT_SUCCESS or FLT_ERR_READ (a
 * failed seek or read) and move the file position. */
int32_t rememberResumeFile(FlicDecodeRecord* record, const FlicHeader* header, int32_t file);
int32_t checkResumePlace(const FlicDecodeRecord* record, const FlicHeader* header, int32_t file, int32_t* holds);

/* An 8-bit bitmap of width x height with zero-filled storage: KRN_SUCCESS
 * or the kernel's failure. openRecordBitmap opens it for access as well,
 * and after a failure leaves no storage held; closeRecordBitmap undoes it. */
int32_t allocImageBitmap(KrnBitmap* bitmap, int32_t width, int32_t height);
int32_t openRecordBitmap(KrnBitmap* bitmap, int32_t width, int32_t height);
void closeRecordBitmap(KrnBitmap* bitmap);
/* A zero-filled decode record from krnBlockAlloc whose bitmap is open at
 * the header's size; closeDecodeRecord releases it (null: nothing). */
int32_t openDecodeRecord(const FlicHeader* header, FlicDecodeRecord** record);
void closeDecodeRecord(FlicDecodeRecord* record);

/* Offset of frame n (0 = the frame at oframe1); the file position is kept. */
int32_t locateFrame(int32_t n, const FlicHeader* header, int32_t file, uint32_t* offset);

int32_t updateHeader(int32_t file, uint32_t n, FlicHeaderUpdate code, const FlicHeaderValues* values);
/* The six header fields as read, with frames replaced. */
void headerValuesOf(const FlicHeader* header, uint16_t frames, FlicHeaderValues* values);
/* updateHeader by a signed change of the frames' span, with a record. */
int32_t updateHeaderBy(int32_t file, int64_t change, const FlicHeaderValues* values);
int32_t writeFrameHeader(uint32_t size, uint16_t type, uint16_t chunks, int32_t file);
/* Moves the bytes from `from` to the end of the file so they start at `to`.
 * Returns FLT_SUCCESS, or FLT_ERR_READ / FLT_ERR_WRITE when the kernel fails
 * (a seek failure counts as a read failure); never writes more than it read. */
int32_t shiftFileTail(int32_t file, uint32_t from, uint32_t to);
/* Ends the file at offset with the kernel's zero-length write: FLT_SUCCESS,
 * seekFailure when the seek fails, FLT_ERR_WRITE when the write does. Past
 * the end that write would grow the file: callers cut only inside it. */
int32_t truncateFileAt(int32_t file, uint32_t offset, int32_t seekFailure);

#ifdef __cplusplus
}
#endif

#endif /* FLIC_IO_H */
