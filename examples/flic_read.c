/* flic_read.c -- prints a FLIC file's facts and writes one page as a PPM image. */
#include <flicfilter/flic.h>
#include <stdio.h>
#include <stdlib.h>
/* Opens a FLIC file, prints its size, page count and delay, decodes one page to RGBA and writes it
   as a binary PPM; bad usage exits with 2. */
int main(int argc, char **argv) {
    flic_file *f; flic_info info;
    int page = argc > 3 ? atoi(argv[3]) : 1, rc;
    if (argc < 3) return fprintf(stderr, "usage: flic_read IN.flc OUT.ppm [PAGE]\n"), 2;
    if ((rc = flic_open(argv[1], &f)) != FLIC_OK) return fprintf(stderr, "%s: %s\n", argv[1], flic_strerror(rc)), 1;
    flic_get_info(f, &info);
    printf("%dx%d, %d pages, %d ms\n", info.width, info.height, info.frames, info.delay_ms);
    uint8_t *rgba = malloc((size_t)info.width * info.height * 4);
    rc = rgba ? flic_read_page_rgba(f, page, rgba, 4 * info.width) : FLIC_E_NO_MEMORY;
    /* Opened only after the page has decoded, so a failed read does not truncate an existing
       output file. */
    FILE *out = rc == FLIC_OK ? fopen(argv[2], "wb") : NULL;
    if (out) fprintf(out, "P6 %d %d 255\n", info.width, info.height);
    /* PPM has no alpha, so three of every four bytes go out: pixel 2 starts at offset 8 and gives
       bytes 8 to 10. */
    for (long i = 0; out && i < (long)info.width * info.height; ++i) fwrite(rgba + 4 * i, 1, 3, out);
    if (rc != FLIC_OK || !out || fclose(out) != 0) fprintf(stderr, "page %d: %s\n", page, flic_strerror(rc));
    free(rgba); flic_close(f);
    return rc == FLIC_OK && out ? 0 : 1;
}
