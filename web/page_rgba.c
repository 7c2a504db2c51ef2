/* page_rgba.c -- pages as RGBA for the player's canvas, converting and
 * drawing only what changed. The page drawn last is kept as indices and
 * palette; the library writes the next page's rows that its frames touched
 * into a buffer of its own, those rows are compared with the drawn ones 16
 * pixels at a time (wasm SIMD), and only the groups that hold a pixel
 * whose index differs, or whose index's colour changed (then every row is
 * looked at), are converted. The pixels that changed are given back as a
 * few rectangles for putImageData. */
#include <stdlib.h>
#include <string.h>

#include <emscripten.h>
#include <wasm_simd128.h>

#include <flicfilter/flic.h>

enum {
    WEB_RECTS = 64,          /* rectangles a page's change is given as, at most */
    WEB_GROUP = 16,          /* pixels compared at once */
    WEB_MERGE_WASTE = 3072,  /* pixels a rectangle may hold that need no drawing (about one call's cost) */
};

typedef struct web_drawn {
    uint8_t *drawn;                   /* the page drawn */
    uint8_t *read;                    /* the page the library read last, rows it touched since written */
    uint8_t *changed;                 /* a byte a row: the library wrote that row of read */
    uint8_t palette[FLIC_PALETTE_BYTES];
    uint32_t colors[256];             /* RGBA of the palette's entries, red in the lowest byte */
    int valid;                        /* 0: nothing drawn yet */
    int width, height;
} web_drawn;

/* Where rows of a page changed, gathered into rectangles x, y, width,
 * height: the open one grows down while the pixels it holds needlessly
 * stay within WEB_MERGE_WASTE. */
typedef struct rect_list {
    int *rects;  /* 4 ints a rectangle */
    int count;
    long used;   /* pixels of the open rectangle's row spans */
} rect_list;

EMSCRIPTEN_KEEPALIVE void web_drawn_free(web_drawn *d);

EMSCRIPTEN_KEEPALIVE web_drawn *web_drawn_new(int width, int height) {
    web_drawn *d = calloc(1, sizeof *d);
    size_t n = (size_t)width * (size_t)height;
    if (!d) return NULL;
    d->width = width;
    d->height = height;
    d->drawn = malloc(n ? n : 1);
    d->read = malloc(n ? n : 1);
    d->changed = malloc(height > 0 ? (size_t)height : 1);
    if (!d->drawn || !d->read || !d->changed) {
        web_drawn_free(d);
        return NULL;
    }
    return d;
}

EMSCRIPTEN_KEEPALIVE void web_drawn_free(web_drawn *d) {
    if (!d) return;
    free(d->drawn);
    free(d->read);
    free(d->changed);
    free(d);
}

/* The span [x0, x1) of row y into the rectangles. */
static void add_span(rect_list *list, int x0, int x1, int y) {
    int *open;
    if (list->count > 0) {
        open = list->rects + 4 * (list->count - 1);
        int left = x0 < open[0] ? x0 : open[0];
        int right = x1 > open[0] + open[2] ? x1 : open[0] + open[2];
        long area = (long)(right - left) * (y + 1 - open[1]);
        if (list->count == WEB_RECTS || area - list->used - (x1 - x0) <= WEB_MERGE_WASTE) {
            open[0] = left;
            open[2] = right - left;
            open[3] = y + 1 - open[1];
            list->used += x1 - x0;
            return;
        }
    }
    open = list->rects + 4 * list->count++;
    open[0] = x0;
    open[1] = y;
    open[2] = x1 - x0;
    open[3] = 1;
    list->used = x1 - x0;
}

/* The pixels of 16 indices now that need converting: an index that
 * differs from before, or one of `count` from `from` (a colour changed). */
static v128_t group_needs(const uint8_t *now, const uint8_t *before, v128_t from, v128_t count) {
    v128_t indices = wasm_v128_load(now);
    return wasm_v128_or(wasm_i8x16_ne(indices, wasm_v128_load(before)),
                        wasm_u8x16_lt(wasm_i8x16_sub(indices, from), count));
}

/* Whether any of the 4 x 16 indices at now need converting; with no
 * colour changed, a plain comparison. */
static int block_needs(const uint8_t *now, const uint8_t *before, v128_t from, v128_t count, int recolored) {
    v128_t d;
    if (!recolored) {
        d = wasm_v128_xor(wasm_v128_load(now), wasm_v128_load(before));
        d = wasm_v128_or(d, wasm_v128_xor(wasm_v128_load(now + 16), wasm_v128_load(before + 16)));
        d = wasm_v128_or(d, wasm_v128_xor(wasm_v128_load(now + 32), wasm_v128_load(before + 32)));
        d = wasm_v128_or(d, wasm_v128_xor(wasm_v128_load(now + 48), wasm_v128_load(before + 48)));
    } else {
        d = group_needs(now, before, from, count);
        for (int i = 16; i < 64; i += 16) d = wasm_v128_or(d, group_needs(now + i, before + i, from, count));
    }
    return wasm_v128_any_true(d);
}

/* Converts the pixels of row that need it (an index that differs from
 * before, or one of the `recolored` indices from first whose colour
 * changed) into out, WEB_GROUP at a time; the span of those that need it
 * in [*x0, *x1), empty when none. Blocks of 4 groups that need nothing are
 * passed over at once. */
static void convert_row(const uint8_t *row, const uint8_t *before, uint32_t *out, int width,
                        const uint32_t colors[256], uint8_t first, uint8_t recolored, int *x0, int *x1) {
    const v128_t from = wasm_i8x16_splat((int8_t)first), count = wasm_i8x16_splat((int8_t)recolored);
    int start = width, end = 0, x = 0;
    while (x + WEB_GROUP <= width) {
        if (x + 4 * WEB_GROUP <= width && !block_needs(row + x, before + x, from, count, recolored)) {
            x += 4 * WEB_GROUP;
            continue;
        }
        uint32_t need = wasm_i8x16_bitmask(group_needs(row + x, before + x, from, count));
        if (need) {
            /* the whole group, 4 pixels a store: those that need nothing get
             * the colour they have */
            for (int i = 0; i < WEB_GROUP; i += 4) {
                const uint8_t *in = row + x + i;
                wasm_v128_store(out + x + i, wasm_i32x4_make((int32_t)colors[in[0]], (int32_t)colors[in[1]],
                                                             (int32_t)colors[in[2]], (int32_t)colors[in[3]]));
            }
            if (start > x + __builtin_ctz(need)) start = x + __builtin_ctz(need);
            end = x + 32 - __builtin_clz(need);
        }
        x += WEB_GROUP;
    }
    for (; x < width; ++x) {
        if (row[x] == before[x] && (uint8_t)(row[x] - first) >= recolored) continue;
        out[x] = colors[row[x]];
        if (start > x) start = x;
        end = x + 1;
    }
    *x0 = start;
    *x1 = end;
}

/* The entries whose colour differs between the palettes, as the range
 * first .. first + *count - 1 that holds them all (*count 0: none; 256:
 * all, or more than a range of 255 can say). Equal palettes, the common
 * case, are found 16 bytes at a time. */
static int recolored_range(const uint8_t *before, const uint8_t *now, int *first) {
    v128_t d = wasm_i8x16_splat(0);
    for (int i = 0; i < FLIC_PALETTE_BYTES; i += 16)
        d = wasm_v128_or(d, wasm_v128_xor(wasm_v128_load(before + i), wasm_v128_load(now + i)));
    *first = 0;
    if (!wasm_v128_any_true(d)) return 0;
    int lo = 256, hi = -1;
    for (int i = 0; i < 256; ++i) {
        const uint8_t *a = before + 3 * i, *b = now + 3 * i;
        if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) continue;
        if (lo > i) lo = i;
        hi = i;
    }
    *first = lo;
    return hi - lo + 1;
}

/* Page `page` of f (of the size d was made for, and read through d alone)
 * as RGBA bytes at rgba (width x height x 4, rows together), which holds
 * the page drawn last: only the groups of pixels that change are
 * converted. rects receives
 * WEB_RECTS x 4 ints at most: x, y, width, height of each rectangle that
 * covers pixels that changed, for the canvas to draw. Returns how many rectangles (0:
 * the page looks as the one drawn) or a FLIC_E_* code. */
EMSCRIPTEN_KEEPALIVE int web_read_rgba(flic_file *f, int page, uint32_t *rgba, web_drawn *d, int *rects) {
    uint8_t palette[FLIC_PALETTE_BYTES];
    if (!d) return FLIC_E_NO_MEMORY;
    int code = flic_read_page_changes(f, page, d->read, d->width, palette, d->changed);
    if (code != FLIC_OK) return code;
    int first = 0;
    int recolored = d->valid ? recolored_range(d->palette, palette, &first) : 256;
    if (recolored) {
        for (int i = 0; i < 256; ++i) {
            const uint8_t *c = palette + 3 * i;
            d->colors[i] = 0xFF000000u | (uint32_t)c[2] << 16 | (uint32_t)c[1] << 8 | c[0];
        }
        memcpy(d->palette, palette, sizeof palette);
    }
    rect_list list = {rects, 0, 0};
    size_t width = (size_t)d->width;
    const uint8_t *now = d->read;
    if (recolored == 256) {
        for (size_t p = 0; p < width * (size_t)d->height; ++p) rgba[p] = d->colors[now[p]];
        memcpy(d->drawn, now, width * (size_t)d->height);
        if (d->width && d->height) add_span(&list, 0, d->width, 0);
        if (list.count) rects[3] = d->height;
    } else {
        /* A row the library left alone is as drawn: only a colour change
         * can make it look different. */
        for (int y = 0; y < d->height; ++y) {
            if (!d->changed[y] && !recolored) continue;
            int x0, x1;
            size_t at = (size_t)y * width;
            convert_row(now + at, d->drawn + at, rgba + at, d->width, d->colors, (uint8_t)first, (uint8_t)recolored,
                        &x0, &x1);
            if (d->changed[y]) memcpy(d->drawn + at, now + at, width);
            if (x1 > x0) add_span(&list, x0, x1, y);
        }
    }
    d->valid = 1;
    return list.count;
}
