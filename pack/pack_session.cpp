// pack_session.cpp -- what a pack of a file and a stream of pages share:
// the images and buffers of a session, and the header that ends the target.
#include "pack/pack_internal.h"

#include <string.h>

#include "encode/edit_support.h"
#include "encode/writer_support.h"
#include "flic/flic_io.h"

// Opens, closes and finishes the state a pack works in. Opening makes two decode records and four
// work buffers sized from the source header, and creates the target with a blank header that the
// frames follow. Finishing takes the target's position as the file's end, builds the real header
// from it, the source's header and the options, and writes that over the blank one. The opening
// functions free nothing when they fail, so closePackSession has to follow either way.
enum { NEW_FILE_FLAGS = 3, NEW_FILE_DEPTH = 8 };

// Judges by value what there is to release, so a session must start zeroed with in and out at -1:
// a 0 there would count as an open file.
void closePackSession(PackSession* s) {
    closeDecodeRecord(s->current);
    closeDecodeRecord(s->previous);
    closeDecodeRecord(s->first);
    if (s->rowA) krnMemFree(s->rowA);
    if (s->line) krnMemFree(s->line);
    if (s->work) krnMemFree(s->work);
    if (s->changed) krnMemFree(s->changed);
    if (s->in >= 0) krnFileClose(s->in);
    if (s->out >= 0) krnFileClose(s->out);
}

int32_t openPackImages(PackSession* s) {
    int32_t rc = openDecodeRecord(&s->source, &s->current);
    if (rc == FLT_SUCCESS) rc = openDecodeRecord(&s->source, &s->previous);
    return rc == FLT_SUCCESS ? openPackScratch(s) : rc;
}

int32_t openPackScratch(PackSession* s) {
    // A width or height of 0 counts as 1, so no buffer is requested with 0 bytes.
    uint32_t width = s->source.width ? s->source.width : 1u;
    s->rowA = (uint8_t*)krnMemAlloc(width);
    s->line = (uint8_t*)krnMemAlloc(PACK_BATCH_BYTES(width));
    s->work = (uint8_t*)krnMemAlloc(packLineWorkBytes((int32_t)width));
    s->changed = (uint8_t*)krnMemAlloc(s->source.height ? s->source.height : 1u);
    // Checked only after all four requests; buffers that were obtained stay in the session for
    // closePackSession.
    return s->rowA && s->line && s->work && s->changed ? FLT_SUCCESS : FLT_ERR_NO_MEMORY;
}

int32_t openPackTarget(PackSession* s, const char* target) {
    s->out = krnFileOpen(target, KRN_OPEN_CREATE | KRN_OPEN_WRITE_BEHIND, KRN_PERMISSION_WRITE);
    if (s->out < 0) return FLT_ERR_OPEN;
    // Holds the header's place so that frame 0 starts at FLIC_HEADER_SIZE; the file size and
    // oframe2 are known only at the end.
    uint8_t zeros[FLIC_HEADER_SIZE] = {0};
    return krnFileWrite(s->out, zeros, FLIC_HEADER_SIZE) == FLIC_HEADER_SIZE ? FLT_SUCCESS : FLT_ERR_WRITE;
}

// The target's header: the source's size and counts, the new speed; FLC
// keeps the source's FLC-only fields, an FLI has none of them.
static void targetHeader(const PackSession* s, uint32_t size, uint32_t speed, uint32_t oframe2, FlicHeader* h) {
    memset(h, 0, sizeof *h);
    int32_t flc = s->type == FLIC_TYPE_FLC;
    // Only FLC to FLC starts from a copy; otherwise the fields not set below stay zero.
    if (flc && s->source.type == FLIC_TYPE_FLC) {
        *h = s->source;
        memset(h->reserved3, 0, sizeof h->reserved3);
    }
    h->size = size;
    h->type = s->type;
    h->frames = s->source.frames;
    h->width = s->source.width;
    h->height = s->source.height;
    h->depth = NEW_FILE_DEPTH;
    h->flags = NEW_FILE_FLAGS;
    h->speed = speed;
    h->oframe1 = flc ? FLIC_HEADER_SIZE : 0;
    // With a single frame there is no frame 1 to point at, so oframe2 is 0 whatever was passed.
    h->oframe2 = flc && s->source.frames > 1 ? oframe2 : 0;
}

static uint32_t targetSpeed(const PackSession* s, const FlicPackOptions* options, int32_t* rounded) {
    *rounded = 0;
    if (options->setSpeed) return flicSpeedFromMs(s->type, options->speedMs, rounded);
    // Within one variant the stored speed is kept as it is; across variants it goes through
    // milliseconds, and *rounded can be set.
    if (s->source.type == s->type) return s->source.speed;
    return flicSpeedFromMs(s->type, flicSpeedToMs(s->source.type, s->source.speed), rounded);
}

int32_t finishPackedFile(PackSession* s, const FlicPackOptions* options, uint32_t oframe2, FlicPackReport* report) {
    // Taken before the seek to the header moves the position: the size field, the report and the
    // final cut all use it.
    int32_t end = filePosition(s->out);
    if (end < 0) return FLT_ERR_SEEK;
    FlicHeader header;
    targetHeader(s, (uint32_t)end, targetSpeed(s, options, &report->speedRounded), oframe2, &header);
    uint8_t bytes[FLIC_HEADER_SIZE];
    flicHeaderPack(&header, bytes);
    int32_t rc = flicSeekTo(s->out, 0, FLT_ERR_SEEK);
    if (rc != FLT_SUCCESS) return rc;
    if (krnFileWrite(s->out, bytes, FLIC_HEADER_SIZE) != FLIC_HEADER_SIZE) return FLT_ERR_WRITE;
    report->speed = header.speed;
    report->colorsRounded = s->colorsRounded;
    report->size = (uint32_t)end;
    return truncateFileAt(s->out, (uint32_t)end, FLT_ERR_SEEK);  // also writes out what the target holds back
}
