/* write_pages.c -- every page of a FLIC file read through flicfilter/flic.h
 * and written to a new file with the writer.
 * Usage: write_pages IN OUT [flc|fli|abort [DELAY_MS...]]
 *   the variant (abort: an FLC that is aborted after its pages), then the
 *   pages' delays in turn (none: every page the input's delay). */
#include <flicfilter/flic.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int fail(const char *what, int code) {
    fprintf(stderr, "write_pages: %s: %s (%d)\n", what, flic_strerror(code), code);
    return 1;
}

static int copyPages(flic_file *in, flic_writer *w, const flic_info *info, char **delays, int count) {
    uint8_t palette[768];
    uint8_t *pixels = (uint8_t *)malloc((size_t)info->width * (size_t)info->height);
    int page, rc = pixels ? FLIC_OK : FLIC_E_NO_MEMORY;
    for (page = 1; rc == FLIC_OK && page <= info->frames; ++page) {
        int delay = count ? atoi(delays[(page - 1) % count]) : 0;
        rc = flic_read_page(in, page, pixels, info->width, palette);
        if (rc == FLIC_OK) rc = flic_writer_add_page(w, pixels, info->width, palette, delay);
    }
    free(pixels);
    return rc;
}

int main(int argc, char **argv) {
    flic_file *in = NULL;
    flic_writer *w = NULL;
    flic_info info;
    flic_write_options options;
    const char *mode = argc > 3 ? argv[3] : "flc";
    int rc;
    if (argc < 3) return fprintf(stderr, "usage: write_pages IN OUT [flc|fli|abort [DELAY_MS...]]\n"), 2;
    rc = flic_open(argv[1], &in);
    if (rc == FLIC_OK) rc = flic_get_info(in, &info);
    if (rc != FLIC_OK) return fail(argv[1], rc);
    memset(&options, 0, sizeof options);
    options.width = info.width;
    options.height = info.height;
    options.variant = strcmp(mode, "fli") == 0 ? FLIC_FLI : FLIC_FLC;
    options.delay_ms = info.delay_ms;
    options.no_stamp = info.stamp_width == 0;
    rc = flic_writer_open(argv[2], &options, &w);
    if (rc == FLIC_OK) rc = copyPages(in, w, &info, argv + 4, argc > 4 ? argc - 4 : 0);
    flic_close(in);
    if (rc != FLIC_OK || strcmp(mode, "abort") == 0) {
        flic_writer_abort(w);
        return rc == FLIC_OK ? 0 : fail(argv[2], rc);
    }
    rc = flic_writer_close(w);
    return rc == FLIC_OK ? 0 : fail(argv[2], rc);
}
