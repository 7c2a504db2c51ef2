/* Exporting: the image's layers, bottom first, as the pages of a packed
 * FLC or FLI. Each layer is drawn at its offsets over the page before it
 * ("combine", or a name without a disposal) or over black ("replace", and
 * the bottom layer), every layer whether shown or hidden, as GIMP's
 * animations play. An indexed image's layers keep their indices (pixels
 * they leave see-through show what is below); an RGB or grey image's pages
 * are drawn on an image of their own, with the layers' opacity, which GIMP's
 * indexed conversion turns into one shared palette: the user's image stays
 * as it was. Each page shows for the delay its layer's name gives, or the
 * default; the file's delay is the most common of them. */
#include "gimp/plugin.h"

#include <string.h>

typedef struct {
    gint width, height;
    gint count;
    gint32 *layers;      /* bottom first */
    gint *delays;        /* each page's, in ms */
    gboolean *alone;     /* drawn over black, not over the page before */
    gint file_delay;     /* the most common of delays */
    gboolean indexed;    /* the image is: its layers' indices are the pages' */
    uint8_t palette[FLIC_PALETTE_BYTES];
    uint8_t black;       /* an indexed image's entry nearest black */
    gint32 pages_image;  /* an RGB image's pages, converted to one palette */
    gint32 *pages;       /* its layers, bottom first */
    uint8_t *indices;    /* the page being written */
    uint8_t *canvas;     /* an RGB page being drawn, RGBA */
    uint8_t *pixels;     /* one layer's pixels */
} Export;

/* Layer i drawn over the page before it, or alone: e->indices. */
static void draw_indexed_page(Export *e, gint i)
{
    if (e->alone[i])
        memset(e->indices, e->black, (gsize)e->width * e->height);
    draw_indexed_layer(e->layers[i], e->indices, e->width, e->height, e->pixels);
}

/* The RGB pages as layers of an image of their own, converted to one
 * palette by GIMP. */
static gboolean make_rgb_pages(Export *e)
{
    e->pages_image = gimp_image_new(e->width, e->height, GIMP_RGB);
    if (e->pages_image == -1)
        return FALSE;
    gimp_image_undo_disable(e->pages_image);
    for (gint i = 0; i < e->count; ++i) {
        if (e->alone[i])
            clear_rgba(e->canvas, e->width, e->height);
        draw_rgb_layer(e->layers[i], e->canvas, e->width, e->height, e->pixels);
        e->pages[i] = page_layer_add(e->pages_image, "page", e->width, e->height, e->canvas);
        if (e->pages[i] == -1)
            return FALSE;
        gimp_progress_update(0.5 * (i + 1) / e->count);
    }
    if (!gimp_image_convert_indexed(e->pages_image, GIMP_CONVERT_DITHER_NONE, GIMP_CONVERT_PALETTE_GENERATE,
                                    FLIC_PALETTE_BYTES / 3, FALSE, FALSE, ""))
        return FALSE;
    gint colours = 0;
    guchar *colormap = gimp_image_get_colormap(e->pages_image, &colours);
    memcpy(e->palette, colormap, MIN(colours * 3, FLIC_PALETTE_BYTES));
    g_free(colormap);
    return TRUE;
}

static void read_indexed_palette(Export *e, gint32 image)
{
    gint colours = 0;
    guchar *colormap = gimp_image_get_colormap(image, &colours);
    memcpy(e->palette, colormap, MIN(colours * 3, FLIC_PALETTE_BYTES));
    g_free(colormap);
    guint best = G_MAXUINT;
    for (gint i = 0; i < colours; ++i) {
        const uint8_t *c = e->palette + 3 * i;
        guint d = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
        if (d < best) {
            best = d;
            e->black = (uint8_t)i;
        }
    }
}

static gint most_common(const gint *values, gint count)
{
    gint best = values[0], best_count = 0;
    for (gint i = 0; i < count; ++i) {
        gint n = 0;
        for (gint j = i; j < count; ++j)
            n += values[j] == values[i];
        if (n > best_count) {
            best = values[i];
            best_count = n;
        }
    }
    return best;
}

static int export_init(Export *e, gint32 image, const SaveOptions *options)
{
    memset(e, 0, sizeof *e);
    e->pages_image = -1;
    e->width = gimp_image_width(image);
    e->height = gimp_image_height(image);
    e->indexed = gimp_image_base_type(image) == GIMP_INDEXED;
    gint32 *top_first = gimp_image_get_layers(image, &e->count);
    gsize n = (gsize)MAX(e->count, 1), area = (gsize)e->width * e->height;
    e->layers = g_new(gint32, n);
    e->pages = g_new(gint32, n);
    e->delays = g_new(gint, n);
    e->alone = g_new(gboolean, n);
    for (gint i = 0; i < e->count; ++i) {
        e->layers[i] = top_first[e->count - 1 - i];
        gchar *name = gimp_item_get_name(e->layers[i]);
        gint delay = frame_name_delay(name);
        e->delays[i] = delay ? delay : options->delay_ms;
        e->alone[i] = i == 0 || frame_name_disposal(name) == DISPOSE_REPLACE;
        g_free(name);
    }
    g_free(top_first);
    e->file_delay = most_common(e->delays, e->count);
    e->indices = g_try_malloc(area);
    e->canvas = g_try_malloc(area * 4);
    e->pixels = g_try_malloc(area * 4);
    if (e->indexed)
        read_indexed_palette(e, image);
    if (e->count == 0)
        return FLIC_E_STATE;
    return e->indices && e->canvas && e->pixels ? FLIC_OK : FLIC_E_NO_MEMORY;
}

static void export_free(Export *e)
{
    if (e->pages_image != -1)
        gimp_image_delete(e->pages_image);
    g_free(e->layers);
    g_free(e->pages);
    g_free(e->delays);
    g_free(e->alone);
    g_free(e->indices);
    g_free(e->canvas);
    g_free(e->pixels);
}

static int open_writer(const Export *e, const gchar *filename, gint variant, gboolean stamp, flic_writer **writer)
{
    flic_write_options o = {e->width, e->height, variant, e->file_delay, !stamp || variant == FLIC_FLI};
    return flic_writer_open(filename, &o, writer);
}

/* Every page into the writer, each with its delay or (one_delay) the
 * file's, and the file put in place. *closing: the failure, if any, came
 * when the file was finished. */
static int write_pages(Export *e, flic_writer *writer, gboolean one_delay, gboolean *closing)
{
    double start = e->indexed ? 0.0 : 0.5;
    *closing = FALSE;
    for (gint i = 0; i < e->count; ++i) {
        if (e->indexed)
            draw_indexed_page(e, i);
        else
            layer_pixels_get(e->pages[i], 0, 0, e->width, e->height, gimp_drawable_get_format(e->pages[i]),
                             e->indices);
        int rc = flic_writer_add_page(writer, e->indices, e->width, e->palette, one_delay ? 0 : e->delays[i]);
        if (rc != FLIC_OK) {
            flic_writer_abort(writer);
            return rc;
        }
        gimp_progress_update(start + (1.0 - start) * (i + 1) / e->count);
    }
    *closing = TRUE;
    return flic_writer_close(writer);
}

static gboolean one_delay_for_all(const Export *e)
{
    for (gint i = 0; i < e->count; ++i)
        if (e->delays[i] != e->file_delay)
            return FALSE;
    return TRUE;
}

/* When the pages' own delays need more frames than a file holds, every
 * page takes the file's delay, and the user is told. */
static int export_pages(Export *e, const gchar *filename, gint variant, gboolean stamp)
{
    flic_writer *writer = NULL;
    int rc = open_writer(e, filename, variant, stamp, &writer);
    if (rc != FLIC_OK)
        return rc;
    if (!e->indexed && !make_rgb_pages(e)) {
        flic_writer_abort(writer);
        return FLIC_E_INTERNAL;
    }
    gboolean closing;
    rc = write_pages(e, writer, FALSE, &closing);
    if (rc == FLIC_E_FULL && closing && !one_delay_for_all(e)) {
        gchar *text = g_strdup_printf("The layers' own delays need more frames than a FLIC file holds: "
                                      "every page shows for %d ms.", e->file_delay);
        gimp_message(text);
        g_free(text);
        rc = open_writer(e, filename, variant, stamp, &writer);
        if (rc == FLIC_OK)
            rc = write_pages(e, writer, TRUE, &closing);
    }
    return rc;
}

static gint variant_for(const gchar *filename, gint variant)
{
    if (variant != VARIANT_BY_NAME)
        return variant;
    gsize n = strlen(filename);
    return n >= 4 && g_ascii_strcasecmp(filename + n - 4, ".fli") == 0 ? FLIC_FLI : FLIC_FLC;
}

gboolean flicfilter_save(const gchar *filename, gint32 image, const SaveOptions *options, GError **error)
{
    gchar *name = g_filename_display_name(filename);
    gimp_progress_init_printf("Exporting '%s'", name);
    g_free(name);
    Export e;
    gint variant = variant_for(filename, options->variant);
    int rc = export_init(&e, image, options);
    if (rc == FLIC_OK)
        rc = export_pages(&e, filename, variant, options->stamp);
    export_free(&e);
    if (rc == FLIC_E_SIZE) {
        gchar *what = g_strdup_printf("%dx%d pages as %s", e.width, e.height, variant == FLIC_FLI ? "FLI" : "FLC");
        flic_failure(error, filename, what, rc);
        g_free(what);
    } else if (rc != FLIC_OK) {
        flic_failure(error, filename, "cannot export", rc);
    }
    return rc == FLIC_OK;
}
