/* Drawing a layer on a page as the export composes its pages: at the
 * layer's offsets, clipped to the page, over what the page holds. */
#include "gimp/plugin.h"

#include <string.h>

/* Where a layer lies on the page: the page's rectangle x, y, w, h and the
 * same pixels' place lx, ly in the layer. */
typedef struct {
    gint x, y, w, h, lx, ly;
} Overlap;

static gboolean layer_overlap(gint32 layer, gint width, gint height, Overlap *o)
{
    gint ox = 0, oy = 0;
    gimp_drawable_offsets(layer, &ox, &oy);
    gint x1 = MIN(ox + gimp_drawable_width(layer), width);
    gint y1 = MIN(oy + gimp_drawable_height(layer), height);
    o->x = MAX(ox, 0);
    o->y = MAX(oy, 0);
    o->w = x1 - o->x;
    o->h = y1 - o->y;
    o->lx = o->x - ox;
    o->ly = o->y - oy;
    return o->w > 0 && o->h > 0;
}

void draw_indexed_layer(gint32 layer, uint8_t *indices, gint width, gint height, uint8_t *scratch)
{
    Overlap o;
    if (!layer_overlap(layer, width, height, &o))
        return;
    const Babl *format = gimp_drawable_get_format(layer);
    gint bpp = babl_format_get_bytes_per_pixel(format);
    layer_pixels_get(layer, o.lx, o.ly, o.w, o.h, format, scratch);
    for (gint y = 0; y < o.h; ++y) {
        const uint8_t *from = scratch + (gsize)y * o.w * bpp;
        uint8_t *to = indices + (gsize)(o.y + y) * width + o.x;
        for (gint x = 0; x < o.w; ++x, from += bpp)
            if (bpp == 1 || from[1] >= 128)
                to[x] = from[0];
    }
}

void draw_rgb_layer(gint32 layer, uint8_t *rgba, gint width, gint height, uint8_t *scratch)
{
    Overlap o;
    if (!layer_overlap(layer, width, height, &o))
        return;
    layer_pixels_get(layer, o.lx, o.ly, o.w, o.h, babl_format("R'G'B'A u8"), scratch);
    guint opacity = (guint)(gimp_layer_get_opacity(layer) * 255.0 / 100.0 + 0.5);
    for (gint y = 0; y < o.h; ++y) {
        const uint8_t *from = scratch + (gsize)y * o.w * 4;
        uint8_t *to = rgba + ((gsize)(o.y + y) * width + o.x) * 4;
        for (gint x = 0; x < o.w; ++x, from += 4, to += 4) {
            guint a = (from[3] * opacity + 127) / 255;
            for (int c = 0; c < 3; ++c)
                to[c] = (uint8_t)((from[c] * a + to[c] * (255 - a) + 127) / 255);
        }
    }
}

void clear_rgba(uint8_t *rgba, gint width, gint height)
{
    gsize n = (gsize)width * height;
    for (gsize i = 0; i < n; ++i)
        memcpy(rgba + 4 * i, "\0\0\0\xff", 4);
}
