/* pack.h -- compact FLIC files. Every frame of a source FLI or FLC file is
 * written again as the smallest pixel chunk against the previous image,
 * with a colour chunk only where the palette changes, holding only the
 * changed entries; frame 0 keeps its postage stamp; the ring frame turns
 * the last image, colours included, back into the first. Pages decode to
 * the same indices and palettes as the source's (FLI targets: palettes
 * rounded to 6 bits a component).
 *
 * Built on the module's container routines, decoders, line encoders and
 * frame writers; files, memory and bitmaps come from the kernel. Plain
 * procedures: every call returns FLT_SUCCESS or the first failure. */
#ifndef PACK_H
#define PACK_H

#include <stdint.h>
#include "flic/flic_format.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Called after each frame is written; frames counts the source's frames. */
typedef void (*FlicPackProgress)(void* context, int32_t done, int32_t frames);

typedef struct FlicPackOptions {
    uint16_t type;            /* FLIC_TYPE_FLC or FLIC_TYPE_FLI: the variant written; 0: the source's */
    int32_t setSpeed;         /* 0: the source's speed, in the target's unit */
    uint32_t speedMs;         /* with setSpeed: milliseconds between frames */
    FlicPackProgress progress; /* or null */
    void* progressContext;
    int32_t neverLarger;      /* 1: a result larger than the source, of its variant and speed, is the source's bytes */
} FlicPackOptions;

typedef struct FlicPackReport {
    uint32_t speed;           /* the target's speed field */
    int32_t speedRounded;     /* 1 when the target's unit could not hold the delay exactly */
    uint32_t colorsRounded;   /* FLI targets: palette components not multiples of 4 */
    uint32_t size;            /* bytes of the target */
} FlicPackReport;

/* Writes the packed form of the file at source to target, which is created
 * (or truncated); with options->neverLarger, when that is larger than
 * the source and keeps its variant and speed, the source's own bytes
 * instead (report->size says which). FLT_ERR_SIZE for an FLI target larger than 320 x 200, found
 * before anything is written. The source is only read. */
int32_t packFlic(const char* source, const char* target, const FlicPackOptions* options, FlicPackReport* report);

/* A packed FLC written page by page, in one pass and without the module:
 * byte for byte what packFlic makes of the file the module saves from the
 * same pages (page 1 a new file, the others appended), with two images in
 * memory whatever the number of pages. */
typedef struct FlicPackStream FlicPackStream;

/* Creates (or truncates) target for pages of width x height. */
int32_t packStreamOpen(const char* target, int32_t width, int32_t height, FlicPackStream** stream);
/* The same for a target of the variant type: an FLI stream (at most 320 x
 * 200, else FLT_ERR_SIZE) writes what packFlic makes of the FLC stream of
 * the same pages with type FLIC_TYPE_FLI, colours rounded to its 6 bits. */
int32_t packStreamOpenAs(const char* target, int32_t width, int32_t height, uint16_t type, FlicPackStream** stream);
/* The next page: width x height indices, top row first, and its 256 RGB
 * colours. An image of another size is scaled to the stream's (nearest
 * neighbour, as an append scales a page). withStamp: page 1 gets a postage
 * stamp made from it. FLT_ERR_FORMAT once FLIC_MAX_FRAMES pages are in. */
int32_t packStreamAdd(FlicPackStream* stream, const uint8_t* indices, int32_t width, int32_t height,
                      const uint8_t palette[FLIC_PALETTE_SIZE], int32_t withStamp);
/* After the last page: the ring frame and the header, with the speed of
 * options (its type and progress are not used). */
int32_t packStreamFinish(FlicPackStream* stream, const FlicPackOptions* options, FlicPackReport* report);
/* Closes the target and frees the stream; null is ignored. */
void packStreamClose(FlicPackStream* stream);

/* An edit of a file's pages, written compactly: every frame that turns an
 * unchanged page into its unchanged successor is copied byte for byte; the
 * frame of a new page and the frame after an edited or removed page are the
 * smallest change from the page before (as a pack writes them); the ring
 * frame is rebuilt. Pages keep the source's variant (an FLI's new colours
 * rounded to what it holds) and speed. */
typedef enum FlicPackEditKind { FLIC_PACK_INSERT = 1, FLIC_PACK_REPLACE, FLIC_PACK_DELETE } FlicPackEditKind;

typedef struct FlicPackEdit {
    int32_t kind;             /* a FlicPackEditKind */
    int32_t page;             /* from 1; an insert at frames + 1 appends */
    const uint8_t* indices;   /* insert, replace: width x height indices, top row first, */
    int32_t width, height;    /* scaled to the file's size as packStreamAdd scales */
    const uint8_t* palette;   /* and 256 RGB colours */
    int32_t withStamp;        /* a new page 1 gets a postage stamp made from it */
} FlicPackEdit;

/* Writes the edited file at source to target, which is created (or
 * truncated); the source is only read. FLT_ERR_BAD_PAGE for a page outside
 * the edit's range, FLT_ERR_FORMAT when the result would pass
 * FLIC_MAX_FRAMES frames. */
int32_t packEditFlic(const char* source, const char* target, const FlicPackEdit* edit, FlicPackReport* report);

/* Speed fields: an FLC counts milliseconds, an FLI 1/70 s. A delay that
 * does not fit the unit is rounded to the nearest (never from a non-zero
 * delay to 0) and *rounded set to 1. The way back, flicSpeedToMs, is the
 * format header's. */
uint32_t flicSpeedFromMs(uint16_t type, uint32_t ms, int32_t* rounded);

/* Rewrites the speed field of the file at path in place: ms milliseconds
 * in the file's own unit; report->speed and speedRounded say what was
 * stored. */
int32_t setFlicSpeed(const char* path, uint32_t ms, FlicPackReport* report);

#ifdef __cplusplus
}
#endif

#endif /* PACK_H */
