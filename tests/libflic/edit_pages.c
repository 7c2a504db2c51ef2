/* edit_pages.c -- the library's edits on a path, through flicfilter/flic.h.
 * Usage: edit_pages FILE EDIT...  each EDIT one of
 *   append:SRC:N  insert:P:SRC:N  replace:P:SRC:N  delete:P
 *   (page N of the FLIC file SRC is the image put in; P a page number),
 *   speed:MS, pack
 * made in turn, stopping at the first failure (its code on stderr);
 * or:   edit_pages --frames FILE
 *   one line per frame before the ring frame: its index and a 64-bit
 *   FNV-1a digest of its bytes. */
#include <flicfilter/flic.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { HEADER_BYTES = 128, FRAME_HEADER_BYTES = 16 };

static unsigned readWord(const unsigned char *p) { return (unsigned)p[0] | (unsigned)p[1] << 8; }
static unsigned long readLong(const unsigned char *p) {
    return (unsigned long)readWord(p) | (unsigned long)readWord(p + 2) << 16;
}

static int listFrames(const char *path) {
    unsigned char head[HEADER_BYTES], *frame;
    unsigned long size, at, k, frames;
    FILE *in = fopen(path, "rb");
    if (!in || fread(head, 1, HEADER_BYTES, in) != HEADER_BYTES) return 1;
    frames = readWord(head + 6);
    at = readWord(head + 4) == 0xAF12 && readLong(head + 80) ? readLong(head + 80) : HEADER_BYTES;
    for (k = 0; k < frames; ++k) {
        unsigned long long digest = 14695981039346656037ULL;
        unsigned char fh[FRAME_HEADER_BYTES];
        unsigned long i;
        if (fseek(in, (long)at, SEEK_SET) != 0 || fread(fh, 1, FRAME_HEADER_BYTES, in) != FRAME_HEADER_BYTES) return 1;
        size = readLong(fh);
        frame = (unsigned char *)malloc(size);
        if (!frame || size < FRAME_HEADER_BYTES || fseek(in, (long)at, SEEK_SET) != 0 || fread(frame, 1, size, in) != size)
            return 1;
        for (i = 0; i < size; ++i) digest = (digest ^ frame[i]) * 1099511628211ULL;
        printf("%lu %08lx%08lx\n", k, (unsigned long)(digest >> 32), (unsigned long)(digest & 0xFFFFFFFFu));
        free(frame);
        at += size;
    }
    fclose(in);
    return 0;
}

/* Page n of the file at source as an image: its buffers are freed by the caller. */
static int pageOf(const char *source, int n, flic_image *image, uint8_t **pixels, uint8_t *palette) {
    flic_file *f = NULL;
    flic_info info;
    int rc = flic_open(source, &f);
    *pixels = NULL;
    if (rc == FLIC_OK) rc = flic_get_info(f, &info);
    if (rc == FLIC_OK) *pixels = (uint8_t *)malloc((size_t)info.width * (size_t)info.height);
    if (rc == FLIC_OK && !*pixels) rc = FLIC_E_NO_MEMORY;
    if (rc == FLIC_OK) rc = flic_read_page(f, n, *pixels, info.width, palette);
    flic_close(f);
    image->indices = *pixels;
    image->stride = info.width;
    image->width = info.width;
    image->height = info.height;
    image->palette = palette;
    return rc;
}

static int edit(const char *path, char *spec) {
    char *kind = strtok(spec, ":"), *a = strtok(NULL, ":"), *b = strtok(NULL, ":"), *c = strtok(NULL, ":");
    uint8_t palette[768], *pixels = NULL;
    flic_image image;
    int rc = FLIC_E_ARGUMENT;
    if (!kind) return rc;
    if (!strcmp(kind, "delete") && a) return flic_edit_delete(path, atoi(a), 0);
    if (!strcmp(kind, "speed") && a) return flic_edit_set_speed(path, atoi(a));
    if (!strcmp(kind, "pack")) return flic_edit_pack(path);
    if (!strcmp(kind, "append") && b) {
        rc = pageOf(a, atoi(b), &image, &pixels, palette);
        if (rc == FLIC_OK) rc = flic_edit_append(path, &image, 0);
    } else if ((!strcmp(kind, "insert") || !strcmp(kind, "replace")) && c) {
        rc = pageOf(b, atoi(c), &image, &pixels, palette);
        if (rc == FLIC_OK && kind[0] == 'i') rc = flic_edit_insert(path, atoi(a), &image, 0);
        else if (rc == FLIC_OK) rc = flic_edit_replace(path, atoi(a), &image, 0);
    }
    free(pixels);
    return rc;
}

int main(int argc, char **argv) {
    int i;
    if (argc == 3 && !strcmp(argv[1], "--frames")) return listFrames(argv[2]);
    if (argc < 3) {
        fprintf(stderr, "usage: edit_pages FILE EDIT... | edit_pages --frames FILE\n");
        return 2;
    }
    for (i = 2; i < argc; ++i) {
        int rc = edit(argv[1], argv[i]);
        if (rc != FLIC_OK) {
            fprintf(stderr, "edit_pages: %s: %s (%d)\n", argv[i], flic_strerror(rc), rc);
            return 1;
        }
    }
    return 0;
}
