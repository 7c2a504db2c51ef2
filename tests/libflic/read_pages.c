/* read_pages.c -- every page of a FLIC file through flicfilter/flic.h, from
 * a path, from memory or from read/seek callbacks, written to standard
 * output: a line "WIDTH HEIGHT FRAMES DELAY VARIANT STAMPW STAMPH", then per
 * page its indices and its 768-byte palette.
 * Usage: read_pages path|memory|io FILE */
#include <flicfilter/flic.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

/* Zero means end of stream and -1 an error. Bytes that arrived before an error are still returned
   as a short count, so the error shows only on a call that gets nothing. */
static ptrdiff_t readStream(void *user, void *buffer, size_t size) {
    size_t got = fread(buffer, 1, size, (FILE *)user);
    return got == 0 && ferror((FILE *)user) ? -1 : (ptrdiff_t)got;
}

/* Returns the new absolute position, so a seek to the end with offset 0 yields the stream's size. */
static int64_t seekStream(void *user, int64_t offset, int whence) {
    if (fseek((FILE *)user, (long)offset, whence == FLIC_SEEK_END ? SEEK_END : SEEK_SET) != 0) return -1;
    return (int64_t)ftell((FILE *)user);
}

/* Reads until fread returns 0, into a buffer that the caller frees. Room grows from 65536 to
   196608 to 458752 bytes, always before it is full at a read, since a request for 0 bytes would
   look like the end. An empty file still gives a non-null buffer, with size 0. */
static unsigned char *slurp(FILE *in, size_t *size) {
    unsigned char *data = NULL;
    size_t used = 0, room = 0, got;
    do {
        if (used == room) {
            unsigned char *grown = (unsigned char *)realloc(data, room = room * 2 + 65536);
            if (!grown) {
                free(data);
                return NULL;
            }
            data = grown;
        }
        got = fread(data + used, 1, room - used, in);
        used += got;
    } while (got > 0);
    *size = used;
    return data;
}

static int fail(const char *what, int code) {
    fprintf(stderr, "read_pages: %s: %s (%d)\n", what, flic_strerror(code), code);
    return 1;
}

static int writePages(flic_file *f) {
    flic_info info;
    uint8_t palette[768];
    uint8_t *pixels;
    int page, rc = flic_get_info(f, &info);
    if (rc != FLIC_OK) return fail("info", rc);
    printf("%d %d %d %d %d %d %d\n", info.width, info.height, info.frames, info.delay_ms, info.variant,
           info.stamp_width, info.stamp_height);
    /* The extra byte keeps the request above zero, because malloc(0) may return NULL and would be
       taken for lack of memory. */
    pixels = (uint8_t *)malloc((size_t)info.width * (size_t)info.height + 1);
    if (!pixels) return fail("pages", FLIC_E_NO_MEMORY);
    /* Pages count from 1. A page that fails is not written, but earlier ones are already on
       stdout, so the exit status has to tell whether the output is complete. */
    for (page = 1; page <= info.frames; ++page) {
        rc = flic_read_page(f, page, pixels, info.width, palette);
        if (rc != FLIC_OK) break;
        fwrite(pixels, 1, (size_t)info.width * (size_t)info.height, stdout);
        fwrite(palette, 1, sizeof palette, stdout);
    }
    free(pixels);
    return rc == FLIC_OK ? 0 : fail("page", rc);
}

int main(int argc, char **argv) {
    flic_file *f = NULL;
    FILE *in = NULL;
    unsigned char *data = NULL;
    size_t size = 0;
    int rc, status;
#if defined(_WIN32)
    /* In text mode Windows would write each 0x0A byte of the pixels as two bytes and shift
       everything after it. */
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (argc != 3) return fprintf(stderr, "usage: read_pages path|memory|io FILE\n"), 2;
    if (strcmp(argv[1], "path") == 0) {
        rc = flic_open(argv[2], &f);
    } else {
        in = fopen(argv[2], "rb");
        if (!in) return fail(argv[2], FLIC_E_OPEN);
        if (strcmp(argv[1], "memory") == 0) {
            data = slurp(in, &size);
            rc = data ? flic_open_memory(data, size, &f) : FLIC_E_NO_MEMORY;
        } else {
            flic_io io;
            io.read = readStream;
            io.seek = seekStream;
            rc = flic_open_io(&io, in, &f);
        }
    }
    if (rc != FLIC_OK) return fail(argv[2], rc);
    status = writePages(f);
    /* The handle is closed before the buffer and the stream it was opened on are released. On the
       path route both are still NULL. */
    flic_close(f);
    free(data);
    if (in) fclose(in);
    return status;
}
