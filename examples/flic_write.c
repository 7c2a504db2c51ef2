/* flic_write.c -- writes a 64x64 FLC of a square that moves twice and rests. */
#include <flicfilter/flic.h>
#include <stdio.h>
#include <string.h>
/* Draws three 64x64 pages in memory and passes each with its own delay to the writer, which is
   closed on success and aborted after an error. */
int main(int argc, char **argv) {
    static const int delays[3] = {100, 100, 300};
    flic_write_options options = {64, 64, FLIC_FLC, 100, 0};
    uint8_t pixels[64 * 64], palette[768] = {0};
    flic_writer *w;
    int rc = argc == 2 ? flic_writer_open(argv[1], &options, &w) : FLIC_E_ARGUMENT;
    /* Blue stays at 255 while red and green rise, so index 16 is a strong blue and index 200 a
       pale one. */
    for (int i = 0; i < 256; ++i) palette[3 * i] = palette[3 * i + 1] = (uint8_t)i, palette[3 * i + 2] = 255;
    for (int page = 0; rc == FLIC_OK && page < 3; ++page) {
        memset(pixels, 16, sizeof pixels);
        /* Page 1 fills rows and columns 24 to 39; page 2 fills 40 to 55, still inside the 64. */
        for (int y = 8; y < 24; ++y) memset(pixels + 64 * (y + 16 * page) + 8 + 16 * page, 200, 16);
        rc = flic_writer_add_page(w, pixels, 64, palette, delays[page]);
    }
    if (rc == FLIC_OK) rc = flic_writer_close(w); else if (argc == 2) flic_writer_abort(w);
    if (rc != FLIC_OK) fprintf(stderr, "flic_write: %s\n", flic_strerror(rc));
    return rc == FLIC_OK ? 0 : 1;
}
