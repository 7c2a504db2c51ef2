/* The open dialog's thumbnail: the file's postage stamp, or page 1 scaled
 * to fit the size asked for when the file has none (or one that does not
 * read). */
#include "gimp/plugin.h"

/* Returns -1 without setting an error, since a stamp that fails is no failure of the thumbnail:
   the caller then turns to page 1. */
static gint32 stamp_image(flic_file *file, const flic_info *info, const gchar *filename)
{
    uint8_t palette[FLIC_PALETTE_BYTES];
    uint8_t *indices = g_try_malloc((gsize)info->stamp_width * info->stamp_height);
    gint32 image = -1;
    if (indices && flic_read_stamp(file, indices, info->stamp_width, palette) == FLIC_OK) {
        image = page_image_new(info->stamp_width, info->stamp_height, palette, filename);
        /* An image without its layer is of no use, so it is deleted and the result goes back to
           -1. */
        if (image != -1 && page_layer_add(image, "Stamp", info->stamp_width, info->stamp_height, indices) == -1) {
            gimp_image_delete(image);
            image = -1;
        }
    }
    g_free(indices);
    return image;
}

/* The last resort for a thumbnail, so unlike stamp_image it sets *error when it fails. */
static gint32 page_one_image(flic_file *file, const flic_info *info, const gchar *filename, gint size, GError **error)
{
    uint8_t *rgba = g_try_malloc((gsize)info->width * info->height * 4);
    int rc = rgba ? flic_read_page_rgba(file, 1, rgba, 4 * (ptrdiff_t)info->width) : FLIC_E_NO_MEMORY;
    gint32 image = -1;
    if (rc == FLIC_OK) {
        /* RGB rather than indexed, so that scaling can blend neighbouring colours; palette indices
           cannot be averaged. */
        image = page_image_new(info->width, info->height, NULL, filename);
        if (image != -1 && page_layer_add(image, "Frame 1", info->width, info->height, rgba) == -1) {
            gimp_image_delete(image);
            image = -1;
        }
        /* A failure on GIMP's side has no library code of its own; giving it one lets both kinds
           share the error path below. */
        rc = image == -1 ? FLIC_E_INTERNAL : FLIC_OK;
    }
    g_free(rgba);
    if (rc != FLIC_OK) {
        flic_failure(error, filename, "page 1", rc);
        return -1;
    }
    /* Only shrinks. Adding half of longer rounds to nearest: 320x200 for size 128 gives (40960 +
       160) / 320 = 128 by (25600 + 160) / 320 = 80. MAX keeps a very flat page at one pixel:
       1000x2 would give a height of 0. */
    gint longer = MAX(info->width, info->height);
    if (longer > size)
        gimp_image_scale(image, MAX(1, (info->width * size + longer / 2) / longer),
                         MAX(1, (info->height * size + longer / 2) / longer));
    return image;
}

gint32 flicfilter_load_thumb(const gchar *filename, gint size, flic_info *info, GError **error)
{
    flic_file *file = NULL;
    int rc = flic_open(filename, &file);
    if (rc != FLIC_OK) {
        flic_failure(error, filename, "cannot open", rc);
        return -1;
    }
    flic_get_info(file, info);
    /* A stamp width of 0 means the file has no stamp. */
    gint32 image = info->stamp_width > 0 ? stamp_image(file, info, filename) : -1;
    if (image == -1)
        image = page_one_image(file, info, filename, MAX(size, 1), error);
    /* Closed only now because both attempts read from the open file. */
    flic_close(file);
    return image;
}
