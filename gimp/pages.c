/* Pixels between the library's pages and GIMP's layers, through the
 * layers' GEGL buffers: an indexed layer takes the indices as they are. */
#include "gimp/plugin.h"

#include <string.h>

/* The palette decides the image type: with one the image is indexed and gets the full colormap,
   without one it is RGB, and page_layer_add later reads its pixels accordingly. The caller owns
   the image and deletes it if a later step fails. */
gint32 page_image_new(gint width, gint height, const uint8_t *palette, const gchar *filename)
{
    gint32 image = gimp_image_new(width, height, palette ? GIMP_INDEXED : GIMP_RGB);
    if (image == -1)
        return -1;
    /* Filling the image with layers would otherwise record undo steps for each of them. */
    gimp_image_undo_disable(image);
    if (filename)
        gimp_image_set_filename(image, filename);
    if (palette)
        gimp_image_set_colormap(image, palette, FLIC_PALETTE_BYTES / 3);
    return image;
}

gint32 page_layer_add(gint32 image, const gchar *name, gint width, gint height, const uint8_t *pixels)
{
    /* Sets how pixels is read: one byte a pixel for an indexed image, four for an RGB one. */
    gboolean indexed = gimp_image_base_type(image) == GIMP_INDEXED;
    gint32 layer = gimp_layer_new(image, name, width, height, indexed ? GIMP_INDEXED_IMAGE : GIMP_RGB_IMAGE, 100,
                                  GIMP_LAYER_MODE_NORMAL);
    /* Position 0 is the top of the stack, so adding pages in ascending order leaves page 1 at the
       bottom. */
    if (layer == -1 || !gimp_image_insert_layer(image, layer, 0, 0))
        return -1;
    /* The RGB layer has no alpha channel, so the fourth byte of each pixel is dropped in the
       conversion. */
    layer_pixels_set(layer, width, height, indexed ? NULL : babl_format("R'G'B'A u8"), pixels);
    return layer;
}

void layer_pixels_get(gint32 layer, gint x, gint y, gint w, gint h, const Babl *format, uint8_t *pixels)
{
    GeglBuffer *buffer = gimp_drawable_get_buffer(layer);
    /* Rows are packed, w pixels apart. Parts of the rectangle outside the layer come back as
       zeros. */
    gegl_buffer_get(buffer, GEGL_RECTANGLE(x, y, w, h), 1.0, format, pixels, GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
    g_object_unref(buffer);
}

/* format null: the layer's own (an indexed layer's indices). */
void layer_pixels_set(gint32 layer, gint w, gint h, const Babl *format, const uint8_t *pixels)
{
    GeglBuffer *buffer = gimp_drawable_get_buffer(layer);
    gegl_buffer_set(buffer, GEGL_RECTANGLE(0, 0, w, h), 0, format, pixels, GEGL_AUTO_ROWSTRIDE);
    g_object_unref(buffer); /* hands the tiles back to GIMP */
}

void flic_failure(GError **error, const gchar *filename, const gchar *what, int code)
{
    gchar *name = g_filename_display_name(filename);
    /* Library failures share this one domain, so run_load cannot mistake them for a cancelled
       dialog. */
    g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_FAILED, "%s: %s: %s", name, what, flic_strerror(code));
    g_free(name);
}
