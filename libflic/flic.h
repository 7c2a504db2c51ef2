/* flicfilter/flic.h -- read and write FLIC animations (FLI and FLC) from C.
 *
 * Plain C99. Every function returns 0 (FLIC_OK) on success or a negative
 * FLIC_E_* code, which flic_strerror describes; nothing is printed. Link
 * with -lflic (pkg-config flic, or the CMake target flicfilter::flic).
 *
 * Threads: a flic_file or flic_writer is used by one thread at a time, and
 * any number of them may be in use at once, each on its own thread. A
 * writer encodes its frames on worker threads of its own (one a core, at
 * most 8; the environment's FLIC_THREADS=N asks for N, 1 for none), which
 * end with it; the file is the same byte for byte whatever their number.
 *
 * Reading: pages count from 1. Page N is the image after frames 0 .. N-1:
 * the same indices and palette as the module's fltLoad gives. Reading the
 * page after the last one read decodes one frame; any other page decodes
 * the frames from the first one up to it.
 */
#ifndef FLICFILTER_FLIC_H
#define FLICFILTER_FLIC_H

#include <stddef.h>
#include <stdint.h>

#include <flicfilter/flic_version.h>

#if defined(_WIN32)
#if defined(FLIC_BUILD)
#define FLIC_API __declspec(dllexport)
#else
#define FLIC_API __declspec(dllimport)
#endif
#else
#define FLIC_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum {
    FLIC_OK = 0,
    FLIC_E_ARGUMENT = -1,   /* a null pointer, a stride shorter than a row, a bad option */
    FLIC_E_NO_MEMORY = -2,  /* memory ran out */
    FLIC_E_OPEN = -3,       /* the file could not be opened, or its temporary made */
    FLIC_E_READ = -4,       /* a read failed, or the file ends before its frames do */
    FLIC_E_FORMAT = -5,     /* not an FLI or FLC file, or a malformed frame */
    FLIC_E_PAGE = -6,       /* no such page */
    FLIC_E_NO_STAMP = -7,   /* the file has no postage stamp */
    FLIC_E_SIZE = -8,       /* a size the variant cannot hold */
    FLIC_E_WRITE = -9,      /* a write failed, or the file could not be put in place */
    FLIC_E_FULL = -10,      /* more than 4000 frames */
    FLIC_E_STATE = -11,     /* a writer without pages, or after a failure */
    FLIC_E_INTERNAL = -12   /* a failure of the imaging kernel */
};

enum { FLIC_FLI = 1, FLIC_FLC = 2 };
enum { FLIC_PALETTE_BYTES = 768 };

typedef struct flic_file flic_file;

/* delay_ms: milliseconds between frames (an FLI's 1/70 s rounded to the
 * nearest); stamp_width, stamp_height: 0 when the file has no postage
 * stamp, or one that cannot be read. */
typedef struct flic_info { int width, height, frames, delay_ms, variant, stamp_width, stamp_height; } flic_info;

/* Opens the file at path (UTF-8 on every platform) and reads its header.
 * FLIC_E_OPEN, FLIC_E_READ (shorter than a header), FLIC_E_FORMAT (not a
 * FLIC file, or sizes no reader holds), FLIC_E_NO_MEMORY. */
FLIC_API int flic_open(const char *path, flic_file **out);

/* The same from size bytes at data, which stay the caller's and must stay
 * unchanged until flic_close. */
FLIC_API int flic_open_memory(const void *data, size_t size, flic_file **out);

/* The same from the caller's stream. read fills up to size bytes at the
 * current position and returns how many (0 at the end, negative on
 * failure); seek moves to offset from the start (FLIC_SEEK_SET) or the end
 * (FLIC_SEEK_END) and returns the new position (negative on failure). The
 * stream is read until flic_close and must not change meanwhile. */
enum { FLIC_SEEK_SET = 0, FLIC_SEEK_END = 2 };
typedef struct flic_io {
    ptrdiff_t (*read)(void *user, void *buffer, size_t size);
    int64_t (*seek)(void *user, int64_t offset, int whence);
} flic_io;
FLIC_API int flic_open_io(const flic_io *io, void *user, flic_file **out);

/* The header's facts. FLIC_E_ARGUMENT for a null pointer. */
FLIC_API int flic_get_info(const flic_file *f, flic_info *info);

/* The header's own fields beside flic_info's facts: the type field (0xAF11
 * an FLI, 0xAF12 an FLC), the depth in bits a pixel, the speed field as
 * stored (milliseconds in an FLC, 1/70 s in an FLI), the size field (the
 * bytes the header says the file holds) and the bytes of a decoded page
 * whose rows are padded to 4 bytes, as the module's fltInfo counts them.
 * FLIC_E_ARGUMENT for a null pointer. */
typedef struct flic_header { int type, depth, speed; int64_t size, image_bytes; } flic_header;
FLIC_API int flic_get_header(const flic_file *f, flic_header *header);

/* Page `page` (1 .. frames) as width x height indices, rows stride bytes
 * apart (negative: bottom row first from indices), and its 256 colours as
 * red, green, blue in 8 bits each; palette may be null. FLIC_E_PAGE,
 * FLIC_E_ARGUMENT (|stride| < width), FLIC_E_READ and FLIC_E_FORMAT (a cut
 * or malformed frame up to the page), FLIC_E_NO_MEMORY. After a failure
 * the file can still be read: other pages decode from the first frame. */
FLIC_API int flic_read_page(flic_file *f, int page /* from 1 */, uint8_t *indices, ptrdiff_t stride,
                            uint8_t palette[768]);

/* The page into indices as flic_read_page puts it, writing only the rows
 * that may differ from the page this call last put there: indices must
 * hold that page (the first call on f writes every row). changed, when
 * not null, receives height bytes: 1 for each row written, 0 for each row
 * left as it was. For a player that draws only what changed: reading the
 * next page writes just the rows its frame touches. The errors are
 * flic_read_page's; after one, the next call writes every row. */
FLIC_API int flic_read_page_changes(flic_file *f, int page, uint8_t *indices, ptrdiff_t stride,
                                    uint8_t palette[768], uint8_t *changed);

/* The same page as red, green, blue, alpha (255) bytes, rows stride bytes
 * apart (|stride| >= 4 * width). */
FLIC_API int flic_read_page_rgba(flic_file *f, int page, uint8_t *rgba, ptrdiff_t stride);

/* The postage stamp, stamp_width x stamp_height indices into the palette
 * it comes with (the six-cube palette). FLIC_E_NO_STAMP, or the failure
 * that kept it from being read (FLIC_E_FORMAT, FLIC_E_READ). */
FLIC_API int flic_read_stamp(flic_file *f, uint8_t *indices, ptrdiff_t stride, uint8_t palette[768]);

/* Releases the file; null is ignored. */
FLIC_API void flic_close(flic_file *f);

/* Checking. flic_check walks every frame and sub-chunk of a file, as the
 * readers step through it, and decodes every page; each thing wrong is one
 * flic_damage, in file order. Walking stops where nothing further can be
 * found (the file ends, or a size leads nowhere); decoding stops at the
 * first page that does not decode. A frame (or the header's size field)
 * that runs past the end of the file only by bytes no sub-chunk holds is
 * reported as harmless: every page still reads. */
enum {
    FLIC_DAMAGE_SHORT_HEADER = 1, /* the file holds less than the 128-byte header */
    FLIC_DAMAGE_NOT_FLIC,         /* declared: the type field, neither 0xAF11 nor 0xAF12 */
    FLIC_DAMAGE_FRAME_COUNT,      /* declared: more frames than 4000 */
    FLIC_DAMAGE_DEPTH,            /* declared: an FLC's depth other than 8 */
    FLIC_DAMAGE_IMAGE_SIZE,       /* declared, held: width and height no reader holds */
    FLIC_DAMAGE_FIRST_FRAME,      /* declared: oframe1 inside the header or past the file's end */
    FLIC_DAMAGE_SHORT_FILE,       /* declared: the header's size field, held: the file's length */
    FLIC_DAMAGE_FRAMES_MISSING,   /* declared: the header's frame count, held: the frames found */
    FLIC_DAMAGE_FRAME_HEADER_CUT, /* the file ends inside a 16-byte frame header */
    FLIC_DAMAGE_FRAME_SIZE,       /* declared: a frame size below its 16-byte header */
    FLIC_DAMAGE_FRAME_CUT,        /* declared: the frame's size, held: what the file holds of it;
                                     chunk_type: the sub-chunk the end cuts (0: none, or a header) */
    FLIC_DAMAGE_CHUNK_HEADER_CUT, /* held: frame bytes left, fewer than a 6-byte sub-chunk header */
    FLIC_DAMAGE_CHUNK_SIZE,       /* declared: a sub-chunk size below its 6-byte header */
    FLIC_DAMAGE_CHUNK_PAST_FRAME, /* declared: the sub-chunk's size, held: what its frame holds of it */
    FLIC_DAMAGE_CHUNK_TYPE,       /* chunk_type: a sub-chunk type no decoder knows */
    FLIC_DAMAGE_DECODE            /* code: the page's frame does not decode */
};

typedef struct flic_damage {
    int kind;            /* FLIC_DAMAGE_* */
    int frame;           /* frame number from 0; -1: the header */
    int page;            /* the page the frame shows (frame + 1); 0: the header, the ring frame */
    int chunk_type;      /* the sub-chunk's type, or the frame chunk's; 0: none */
    int harmless;        /* 1: every page still reads despite it */
    int code;            /* FLIC_E_* a reader gives for it */
    int64_t offset;      /* where the piece starts in the file */
    int64_t declared;    /* see the kinds */
    int64_t held;
} flic_damage;

/* Checks the file at path (UTF-8) or the size bytes at data: FLIC_OK once
 * checked, *count the number of damages found (0: none), of which the first
 * `capacity` are stored at found (which may be null when capacity is 0).
 * FLIC_E_ARGUMENT, FLIC_E_OPEN, FLIC_E_NO_MEMORY. */
FLIC_API int flic_check(const char *path, flic_damage *found, int capacity, int *count);
FLIC_API int flic_check_memory(const void *data, size_t size, flic_damage *found, int capacity, int *count);

/* Listing. Every chunk of the file as the check walks them, in file order:
 * each frame-level chunk (sub 0) followed by its sub-chunks (sub 1 on),
 * up to where the walk stops. Frame header.frames, when the file holds it,
 * is the ring frame. */
typedef struct flic_chunk {
    int frame;           /* frame number from 0 */
    int sub;             /* 0: the frame-level chunk; 1 on: its sub-chunks in order */
    int type;            /* the chunk's type: 0xF1FA for a frame, or a sub-chunk type */
    int chunks;          /* sub 0: the sub-chunks its header counts */
    int64_t offset;      /* where it starts in the file */
    int64_t size;        /* what its size field says */
} flic_chunk;

/* Lists the chunks of the file at path, as flic_check counts them: FLIC_OK,
 * *count the number listed, of which the first `capacity` are stored.
 * FLIC_E_ARGUMENT, FLIC_E_OPEN, FLIC_E_NO_MEMORY. */
FLIC_API int flic_list_chunks(const char *path, flic_chunk *found, int capacity, int *count);

/* The name of a chunk type: "COLOR_256", "BYTE_RUN" ... for sub-chunks,
 * "FRAME" and "PREFIX" on the frame level; null for a type none reads. */
FLIC_API const char *flic_chunk_name(int type);

/* One damage as an English line without a newline, such as "frame 9 at
 * offset 9,870 (FLI_COPY): ends 3,112 bytes early: size field says 64,006,
 * file holds 60,894"; truncated to size - 1 bytes. Returns the text's full
 * length. */
FLIC_API size_t flic_damage_text(const flic_damage *damage, char *text, size_t size);


/* A short English text for a code; never null. */
FLIC_API const char *flic_strerror(int code);

/* The library's version, "MAJOR.MINOR.PATCH": FLIC_VERSION_STRING of the
 * library that runs, which may be newer than the header's. */
FLIC_API const char *flic_version(void);

/* A page to put in a file: width x height indices, rows stride bytes
 * apart, and 256 colours as red, green, blue. An image of another size
 * than the file's is scaled to the file's (nearest neighbour, as the
 * module scales a page it saves). */
typedef struct flic_image {
    const uint8_t *indices;
    ptrdiff_t stride;
    int width, height;
    const uint8_t *palette; /* 768 bytes */
} flic_image;

/* Writing. A new file, packed as `flic pack` packs (each frame the smallest
 * change from the page before, a colour chunk only where the palette
 * changes, a ring frame back to page 1), with a postage stamp in frame 0
 * unless no_stamp. It is written in a private directory beside path and
 * renamed over path by flic_writer_close, replacing a file of that name;
 * a failure, or flic_writer_abort, leaves nothing.
 *
 * Options: width, height 1 .. 65535 (an FLI up to 320 x 200); variant
 * FLIC_FLC or FLIC_FLI (0: FLC); delay_ms between pages (0: 100). An FLI
 * counts 1/70 s: its delay and its colours (to multiples of 4) are
 * rounded to what it holds.
 *
 * Timing: a page's delay_ms (0: the file's) is how long it shows. When
 * the pages' delays differ, the file's delay becomes their greatest common
 * divisor, and each page is followed by empty repeat frames (16 bytes
 * each) for the rest of its time: 100, 100, 300 ms give a 100 ms file of
 * five frames. When every page takes the file's delay, no frame is added.
 *
 * The 4000-frame limit: a file holds at most 4000 frames. flic_writer_add_page
 * refuses page 4001 with FLIC_E_FULL (the writer stays usable: close it to
 * keep the 4000 pages). When the repeat frames that exact timing needs
 * would take the file past 4000 frames, flic_writer_close fails with
 * FLIC_E_FULL and leaves nothing; give those pages one delay instead. */
typedef struct flic_writer flic_writer;
typedef struct flic_write_options { int width, height, variant, delay_ms, no_stamp; } flic_write_options; /* zero: FLC, 100 ms */

/* FLIC_E_ARGUMENT (null pointers, a negative delay, an unknown variant),
 * FLIC_E_SIZE, FLIC_E_OPEN (no private directory beside path),
 * FLIC_E_NO_MEMORY. */
FLIC_API int flic_writer_open(const char *path, const flic_write_options *options, flic_writer **out);

/* The next page: width x height indices, rows stride bytes apart, and its
 * 768-byte palette. FLIC_E_ARGUMENT, FLIC_E_FULL, FLIC_E_WRITE; any other
 * failure spoils the writer (FLIC_E_STATE from then on: abort it). */
FLIC_API int flic_writer_add_page(flic_writer *w, const uint8_t *indices, ptrdiff_t stride, const uint8_t palette[768],
                                  int delay_ms /* 0: the file's */);

/* Finishes the file and puts it in place; the writer is released whatever
 * the result. FLIC_E_STATE (no page, or the writer spoilt), FLIC_E_FULL,
 * FLIC_E_WRITE (also when the rename fails), FLIC_E_NO_MEMORY. */
FLIC_API int flic_writer_close(flic_writer *w);   /* finishes and puts the file in place */

/* Releases the writer and removes what it wrote; null is ignored. */
FLIC_API void flic_writer_abort(flic_writer *w);   /* nothing is left */

/* More choices of a writer, as flags of flic_writer_open_flags (0: what
 * flic_writer_open does). FLIC_WRITE_MODULE_FRAMES: the pages written as
 * the module's own save writes them (page 1 run-length coded with its
 * whole palette, each next page appended against the one before, a ring
 * frame), not packed; an FLC only. FLIC_WRITE_NO_DELAY: delay_ms 0 is no
 * delay (as fast as the player can), not 100 ms; pages of no delay cannot
 * be mixed with timed ones (flic_writer_close: FLIC_E_ARGUMENT).
 * FLIC_WRITE_DIRECT: the pages written at path itself (created, or
 * truncated), for a program that puts the file in place through
 * temporaries of its own; only an FLI or repeat frames take a private
 * directory beside path, at the close. A failure or an abort removes path.
 * FLIC_E_ARGUMENT for an unknown flag or FLIC_WRITE_MODULE_FRAMES with
 * FLIC_FLI; otherwise the errors of flic_writer_open. */
enum { FLIC_WRITE_MODULE_FRAMES = 1, FLIC_WRITE_NO_DELAY = 2, FLIC_WRITE_DIRECT = 4 };
FLIC_API int flic_writer_open_flags(const char *path, const flic_write_options *options, int flags,
                                    flic_writer **out);

/* The next page from an image of any size, scaled to the writer's width
 * and height; otherwise as flic_writer_add_page (its stride at least its
 * width). */
FLIC_API int flic_writer_add_image(flic_writer *w, const flic_image *image, int delay_ms);

/* The file's delay from now on (0: as in the options), for every page
 * given 0, those already added too: for a program that learns its timing
 * only after the pages. FLIC_E_ARGUMENT for a negative delay. */
FLIC_API int flic_writer_set_delay(flic_writer *w, int delay_ms);

/* What flic_writer_close_report wrote: the header's speed field (ms in an
 * FLC, 1/70 s in an FLI); 1 when an FLI's unit could not hold the delay
 * exactly; an FLI's palette components rounded to multiples of 4, counted
 * over its frames as they decode. */
typedef struct flic_write_report { int speed, speed_rounded, colors_rounded; } flic_write_report;

/* flic_writer_close, which on success also fills *report (may be null). */
FLIC_API int flic_writer_close_report(flic_writer *w, flic_write_report *report);

/* Editing a file in place. Each edit writes the whole result in a private
 * directory beside path (mode 0700) and renames it over path, so the file
 * is as before or as after whatever happens, and a failure leaves nothing
 * behind; the result keeps the file's permissions, and its owner and
 * group where the system allows. Edits of one file do not take turns by
 * themselves: a program that edits one file from several threads or
 * processes must make them wait for each other.
 *
 * The result is compact: frames between pages the edit leaves alone are
 * copied byte for byte; the frame of the new page and the frame after the
 * edited (or removed) page are written as the smallest change from the
 * page before, as flic_edit_pack writes every frame; the ring frame back
 * to page 1 is made again. Pages read back equal those of the module's
 * own edit of the same file. The speed and the variant stay.
 *
 * FLI files are edited as FLC files are; the new page's colours are
 * rounded to what an FLI holds (multiples of 4), and an FLI has no
 * postage stamp. The 4000-frame limit: an insert or append into a file of
 * 4000 pages fails with FLIC_E_FULL, and the file stays as it was.
 *
 * Errors of every edit: FLIC_E_ARGUMENT (null pointers, a bad stride),
 * FLIC_E_OPEN (no such file, or no private directory beside it),
 * FLIC_E_READ and FLIC_E_FORMAT (the file is no FLIC file, or a frame the
 * edit walks is cut or malformed), FLIC_E_WRITE (also when the rename
 * fails), FLIC_E_NO_MEMORY. */

/* Postage stamp of a new page 1 (insert, replace or delete at page 1):
 * 0 makes one when the file had one, FLIC_EDIT_STAMP always makes one,
 * FLIC_EDIT_NO_STAMP makes none. Other pages leave frame 0 as it is. */
enum { FLIC_EDIT_STAMP = 1, FLIC_EDIT_NO_STAMP = 2 };

/* The image as a new last page. FLIC_E_FULL. */
FLIC_API int flic_edit_append(const char *path, const flic_image *image, int stamp_flags);

/* The image as page `page` (1 .. frames + 1), the pages from there on one
 * later. FLIC_E_PAGE, FLIC_E_FULL. */
FLIC_API int flic_edit_insert(const char *path, int page, const flic_image *image, int stamp_flags);

/* The image in place of page `page` (1 .. frames). FLIC_E_PAGE. */
FLIC_API int flic_edit_replace(const char *path, int page, const flic_image *image, int stamp_flags);

/* Page `page` (1 .. frames) removed; the last page leaves a file of none.
 * FLIC_E_PAGE. */
FLIC_API int flic_edit_delete(const char *path, int page, int stamp_flags);

/* One of the page edits above as a record, for flic_edit_write: page 0
 * with FLIC_EDIT_INSERT appends; image is not used by a deletion. */
enum { FLIC_EDIT_INSERT = 1, FLIC_EDIT_REPLACE = 2, FLIC_EDIT_DELETE = 3 };
typedef struct flic_edit {
    int kind, page;
    const flic_image *image;
    int stamp_flags;
} flic_edit;

/* The edited file written at out (created, or truncated) and the file at
 * path left as it is, for a program that puts the result in place itself;
 * out must name another file. On failure out may hold part of the result:
 * it is the caller's to remove. The errors of the edit, and FLIC_E_OPEN
 * when out cannot be created. */
FLIC_API int flic_edit_write(const char *path, const flic_edit *edit, const char *out);

/* delay_ms (0 or more; 0: as fast as the player can) between frames, in
 * the file's unit (an FLI counts 1/70 s and gets the nearest).
 * FLIC_E_ARGUMENT for a negative delay. */
FLIC_API int flic_edit_set_speed(const char *path, int delay_ms);

/* Every frame written again as flic_writer writes it (`flic pack`). */
FLIC_API int flic_edit_pack(const char *path);

#ifdef __cplusplus
}
#endif

#endif /* FLICFILTER_FLIC_H */
