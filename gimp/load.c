/* Opening a FLIC file: every page becomes a layer named in the animation
 * convention, page 1 at the bottom. A first pass decodes every page to
 * learn whether they share one palette (an indexed image with it) or not
 * (an RGB image, unless indexed with page 1's palette is asked for), and
 * where decoding stops: a damaged file opens with the pages before the
 * first that does not decode, and a message names it and why. */
#include "gimp/plugin.h"

#include <string.h>

enum { DAMAGES_LOOKED_AT = 64 };

typedef struct {
    gint pages;             /* pages that decode, from page 1 on */
    gboolean one_palette;
    int failure;            /* why page pages + 1 does not decode; FLIC_OK */
    uint8_t palette[FLIC_PALETTE_BYTES]; /* page 1's */
} Scan;

static void scan_pages(flic_file *file, const flic_info *info, uint8_t *indices, Scan *scan)
{
    uint8_t palette[FLIC_PALETTE_BYTES];
    scan->pages = 0;
    scan->one_palette = TRUE;
    scan->failure = FLIC_OK;
    for (int page = 1; page <= info->frames; ++page) {
        scan->failure = flic_read_page(file, page, indices, info->width, page == 1 ? scan->palette : palette);
        if (scan->failure != FLIC_OK)
            return;
        if (page > 1 && memcmp(palette, scan->palette, sizeof palette) != 0)
            scan->one_palette = FALSE;
        scan->pages = page;
        gimp_progress_update(0.5 * page / info->frames);
    }
}

/* What flic_check finds wrong with the page that does not decode (or,
 * when nothing names that page, the first harmful damage), as a line;
 * null when it finds nothing. */
static gchar *damage_text(const gchar *filename, gint page)
{
    flic_damage found[DAMAGES_LOOKED_AT];
    int count = 0;
    if (flic_check(filename, found, DAMAGES_LOOKED_AT, &count) != FLIC_OK)
        return NULL;
    const flic_damage *chosen = NULL;
    for (int i = 0; i < count && i < DAMAGES_LOOKED_AT; ++i) {
        if (found[i].harmless)
            continue;
        if (!chosen || (found[i].page == page && chosen->page != page))
            chosen = &found[i];
    }
    if (!chosen)
        return NULL;
    char text[256];
    flic_damage_text(chosen, text, sizeof text);
    return g_strdup(text);
}

static void report_damage(const gchar *filename, const flic_info *info, const Scan *scan)
{
    gchar *name = g_filename_display_name(filename);
    gchar *where = damage_text(filename, scan->pages + 1);
    gchar *text = g_strdup_printf("%s: page %d of %d does not decode (%s%s%s): opened the %d page%s before it", name,
                                  scan->pages + 1, info->frames, flic_strerror(scan->failure), where ? ": " : "",
                                  where ? where : "", scan->pages, scan->pages == 1 ? "" : "s");
    gimp_message(text);
    g_free(text);
    g_free(where);
    g_free(name);
}

/* Pages 1 .. scan->pages as layers of image: indices, or RGBA for an RGB
 * image. */
static int add_layers(gint32 image, flic_file *file, const flic_info *info, const Scan *scan, uint8_t *pixels)
{
    gboolean indexed = gimp_image_base_type(image) == GIMP_INDEXED;
    for (int page = 1; page <= scan->pages; ++page) {
        int rc = indexed ? flic_read_page(file, page, pixels, info->width, NULL)
                         : flic_read_page_rgba(file, page, pixels, 4 * (ptrdiff_t)info->width);
        if (rc != FLIC_OK)
            return rc;
        gchar *name = frame_name(page, info->delay_ms);
        gint32 layer = page_layer_add(image, name, info->width, info->height, pixels);
        g_free(name);
        if (layer == -1)
            return FLIC_E_INTERNAL;
        gimp_progress_update(0.5 + 0.5 * page / scan->pages);
    }
    return FLIC_OK;
}

static gint32 load_pages(const gchar *filename, flic_file *file, const flic_info *info, gint32 palettes,
                         GimpRunMode run_mode, GError **error)
{
    uint8_t *pixels = g_try_malloc((gsize)info->width * info->height * 4);
    if (!pixels) {
        flic_failure(error, filename, "reading its pages", FLIC_E_NO_MEMORY);
        return -1;
    }
    Scan scan;
    scan_pages(file, info, pixels, &scan);
    gint32 image = -1;
    if (scan.pages == 0) {
        if (info->frames)
            flic_failure(error, filename, "page 1 does not decode", scan.failure);
        else
            flic_failure(error, filename, "no pages", FLIC_E_PAGE);
    } else if (!scan.one_palette && run_mode == GIMP_RUN_INTERACTIVE && !flicfilter_palettes_dialog(filename, &palettes)) {
        g_set_error(error, G_IO_ERROR, G_IO_ERROR_CANCELLED, "cancelled");
    } else {
        gboolean indexed = scan.one_palette || palettes == PALETTES_FIRST;
        image = page_image_new(info->width, info->height, indexed ? scan.palette : NULL, filename);
        int rc = image == -1 ? FLIC_E_INTERNAL : add_layers(image, file, info, &scan, pixels);
        if (rc != FLIC_OK) {
            if (image != -1)
                gimp_image_delete(image);
            image = -1;
            flic_failure(error, filename, "reading its pages", rc);
        } else if (scan.failure != FLIC_OK) {
            report_damage(filename, info, &scan);
        }
    }
    g_free(pixels);
    return image;
}

gint32 flicfilter_load(const gchar *filename, gint32 palettes, GimpRunMode run_mode, GError **error)
{
    flic_file *file = NULL;
    int rc = flic_open(filename, &file);
    if (rc != FLIC_OK) {
        flic_failure(error, filename, "cannot open", rc);
        return -1;
    }
    flic_info info;
    flic_get_info(file, &info);
    gchar *name = g_filename_display_name(filename);
    gimp_progress_init_printf("Opening '%s'", name);
    g_free(name);
    gint32 image = load_pages(filename, file, &info, palettes, run_mode, error);
    flic_close(file);
    return image;
}
