/* flicweb.c -- what the player page needs of libflic beyond its own calls,
 * compiled with it to WebAssembly. The page calls flic_open_memory,
 * flic_get_info, flic_read_stamp and the writer directly; these helpers do
 * the loops that would cost a call per page or per pixel from the script,
 * and read back what the writer wrote into the in-memory file system
 * (page_rgba.c makes pages RGBA for the canvas). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <emscripten.h>

#include <flicfilter/flic.h>

enum { WEB_DAMAGES = 64, WEB_COLOR_SLOTS = 1024 };
#define WEB_HARMLESS "harmless: "

/* What flic_check says of the bytes: one line per damage (the first
 * WEB_DAMAGES; WEB_HARMLESS before each that keeps no page from reading),
 * joined by newlines into text (text_size > 0), and in
 * *harmful how many of them keep a page from reading. Returns the number
 * of damages found, or a negative FLIC_E_* code. */
EMSCRIPTEN_KEEPALIVE int web_check(const void *data, size_t size, char *text, size_t text_size, int *harmful) {
    flic_damage found[WEB_DAMAGES];
    int count = 0;
    int code = flic_check_memory(data, size, found, WEB_DAMAGES, &count);
    if (code != FLIC_OK) return code;
    size_t used = 0;
    text[0] = '\0';
    *harmful = 0;
    for (int i = 0; i < count && i < WEB_DAMAGES; ++i) *harmful += !found[i].harmless;
    *harmful += count > WEB_DAMAGES; /* those not stored count as harmful */
    for (int i = 0; i < count && i < WEB_DAMAGES && used + 1 < text_size; ++i) {
        if (i > 0) text[used++] = '\n';
        if (found[i].harmless) used += (size_t)snprintf(text + used, text_size - used, "%s", WEB_HARMLESS);
        if (used + 1 >= text_size) break;
        size_t n = flic_damage_text(&found[i], text + used, text_size - used);
        used += n < text_size - used ? n : text_size - used - 1;
    }
    if (used >= text_size) text[text_size - 1] = '\0';
    return count;
}

/* The pages that decode, read in order from page 1 into indices (width x
 * height bytes): the number read before the first failure. */
EMSCRIPTEN_KEEPALIVE int web_pages_that_decode(flic_file *f, uint8_t *indices) {
    flic_info info;
    if (flic_get_info(f, &info) != FLIC_OK) return 0;
    int page = 1;
    while (page <= info.frames && flic_read_page(f, page, indices, info.width, NULL) == FLIC_OK) ++page;
    return page - 1;
}

/* Pages 1 .. pages of f written as a packed FLC at path, delay_ms apart
 * (0: 100 ms). Returns 0 or a FLIC_E_* code. */
EMSCRIPTEN_KEEPALIVE int web_write_flc(flic_file *f, int pages, int delay_ms, const char *path) {
    flic_info info;
    int code = flic_get_info(f, &info);
    if (code != FLIC_OK) return code;
    uint8_t *indices = malloc((size_t)info.width * (size_t)info.height);
    uint8_t palette[FLIC_PALETTE_BYTES];
    if (!indices) return FLIC_E_NO_MEMORY;
    flic_write_options options = {info.width, info.height, FLIC_FLC, delay_ms, 0};
    flic_writer *w = NULL;
    code = flic_writer_open(path, &options, &w);
    for (int page = 1; code == FLIC_OK && page <= pages; ++page) {
        code = flic_read_page(f, page, indices, info.width, palette);
        if (code == FLIC_OK) code = flic_writer_add_page(w, indices, info.width, palette, 0);
    }
    free(indices);
    if (code != FLIC_OK) {
        flic_writer_abort(w);
        return code;
    }
    return flic_writer_close(w);
}

/* The bytes of the file at path in memory from malloc (the caller frees
 * them), their number in *size; the file is removed. Null on failure. */
EMSCRIPTEN_KEEPALIVE uint8_t *web_take_file(const char *path, size_t *size) {
    FILE *file = fopen(path, "rb");
    uint8_t *bytes = NULL;
    long length = -1;
    if (file && fseek(file, 0, SEEK_END) == 0) length = ftell(file);
    if (length >= 0 && fseek(file, 0, SEEK_SET) == 0) bytes = malloc(length ? (size_t)length : 1);
    if (bytes && fread(bytes, 1, (size_t)length, file) != (size_t)length) {
        free(bytes);
        bytes = NULL;
    }
    if (file) fclose(file);
    remove(path);
    *size = bytes ? (size_t)length : 0;
    return bytes;
}

/* The slot of a colour (0xRRGGBB + 1, so that 0 marks an empty slot) in
 * an open-addressed table: where it is, or the empty slot it would take. */
static uint32_t color_slot(const uint32_t keys[WEB_COLOR_SLOTS], uint32_t key) {
    uint32_t slot = (key * 2654435761u) % WEB_COLOR_SLOTS;
    while (keys[slot] && keys[slot] != key) slot = (slot + 1) % WEB_COLOR_SLOTS;
    return slot;
}

static uint32_t color_key(const uint8_t *rgb) {
    return ((uint32_t)rgb[0] << 16 | (uint32_t)rgb[1] << 8 | rgb[2]) + 1;
}

/* count RGBA pixels as indices into palette, whose first *used colours are
 * taken and to which new colours are added (alpha is ignored). FLIC_E_SIZE
 * when more than 256 colours are needed; palette and *used then hold what
 * had been gathered. */
EMSCRIPTEN_KEEPALIVE int web_index_rgba(const uint8_t *rgba, size_t count, uint8_t *indices, uint8_t palette[768],
                                        int *used) {
    uint32_t keys[WEB_COLOR_SLOTS];
    uint8_t values[WEB_COLOR_SLOTS];
    memset(keys, 0, sizeof keys);
    for (int i = 0; i < *used; ++i) {
        uint32_t key = color_key(palette + 3 * i);
        uint32_t slot = color_slot(keys, key);
        keys[slot] = key;
        values[slot] = (uint8_t)i;
    }
    for (size_t p = 0; p < count; ++p, rgba += 4) {
        uint32_t key = color_key(rgba);
        uint32_t slot = color_slot(keys, key);
        if (!keys[slot]) {
            if (*used == 256) return FLIC_E_SIZE;
            keys[slot] = key;
            values[slot] = (uint8_t)*used;
            memcpy(palette + 3 * *used, rgba, 3);
            ++*used;
        }
        indices[p] = values[slot];
    }
    return FLIC_OK;
}
