/* encode.h -- line encoders, frame writers, the postage-stamp maker and
 * the save operations. */
#ifndef ENCODE_H
#define ENCODE_H

#include <stdint.h>
#include "encode/page_rows.h"
#include "flic/flic_format.h"
#include "flic/stamp_format.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Line encoders (memory only). */
int32_t encodeByteRunLine(const uint8_t* row, uint8_t* line, int32_t width, uint32_t* size);
int32_t markChangedWords(uint16_t* previous, const uint16_t* next, int32_t n);
int32_t encodeDeltaLine(uint8_t* previous, const uint8_t* next, int32_t width, uint8_t* packets, uint32_t* size,
                        uint16_t* count);

/* The packet buffer of a delta line, in rows of the page: the packets take
 * at most 4 bytes for every 2 pixels, twice the row, so this leaves room. */
enum { DELTA_BUFFER_ROWS = 10 };

/* Frame writers. */
int32_t writeColorPacket(const uint8_t* palette, uint8_t skip, uint8_t count, int32_t file);
int32_t writeByteRunRows(const PageRows* page, uint32_t* size, int32_t file);
int32_t writeCopyRows(const PageRows* page, int32_t file);
int32_t writeCopyFrame(FlicDecodeRecord* record, uint16_t width, uint16_t height, int32_t file);
int32_t writeDeltaFrame(const PageRows* page, FlicDecodeRecord* record, uint32_t* size, int32_t file);
int32_t writeRingFrame(const PageRows* page, FlicDecodeRecord* record, const FlicHeader* header, int32_t file);

/* Postage stamps (FPS_COPY form, six-cube palette). */
int32_t makePostageStamp(KrnBitmap* stampSource, KrnBitmap* stamp);
int32_t writeStampChunk(KrnBitmap* stamp, int32_t file);
/* S: bytes of the PSTAMP sub-chunk of stamp, 0 for none. */
uint32_t stampChunkSize(const KrnBitmap* stamp);

/* Save operations; none of them closes the file. */
int32_t saveNewFile(const PageSave* save, FlicDecodeRecord* record, int32_t file);
int32_t appendPage(const PageSave* save, FlicHeader* header, FlicDecodeRecord* record, int32_t file);
int32_t insertPage(const PageSave* save, FlicHeader* header, FlicDecodeRecord* record, int32_t file);
int32_t replacePage(const PageSave* save, FlicHeader* header, FlicDecodeRecord* record, int32_t file);
/* Takes page pageNumber (lowered to the last) out of the file in place;
 * record is the working record that rebuilds the image after it. */
int32_t removeFrame(int32_t pageNumber, FlicDecodeRecord* record, int32_t file);

/* Rewrites the ring frame of a file whose first image changed (a page 1
 * replaced, inserted or deleted), so it turns the last image into the new
 * first one. Keeps the header's size and the file's end in step. */
int32_t rebuildRingFrame(int32_t file);

#ifdef __cplusplus
}
#endif

#endif /* ENCODE_H */
