/* The GIMP plug-in file-flicfilter: FLIC files open with every page as a
 * layer and export from the image's layers, through <flicfilter/flic.h>.
 * Each file of the plug-in has one job: main.c registers and dispatches the
 * procedures, load.c opens a file, thumb.c gives the open dialog its
 * thumbnail, save.c exports, compose.c draws the layers on the pages it
 * exports, dialogs.c asks the user, pages.c moves pixels
 * between the library's pages and GIMP's layers, frame_names.c reads and
 * writes the animation convention of layer names. */
#ifndef FLICFILTER_GIMP_PLUGIN_H
#define FLICFILTER_GIMP_PLUGIN_H

#include <stdint.h>

#include <flicfilter/flic.h>
#include <libgimp/gimp.h>

#define LOAD_PROC "file-flicfilter-load"
#define LOAD_MAGIC_PROC "file-flicfilter-load-magic"
#define SAVE_PROC "file-flicfilter-save"
#define THUMB_PROC "file-flicfilter-load-thumb"
#define PLUG_IN_BINARY "file-flicfilter"

/* How a file whose pages have different palettes opens: as an RGB image
 * (every layer in its own page's colours), or indexed with page 1's
 * palette (every layer's indices as they are). One palette opens indexed. */
enum { PALETTES_RGB = 0, PALETTES_FIRST = 1 };

/* Export: the delay of layers whose name gives none, the variant (0: by
 * the file name, .fli for FLI; FLIC_FLI; FLIC_FLC) and whether an FLC gets
 * a postage stamp. */
typedef struct {
    gint32 delay_ms;
    gint32 variant;
    gint32 stamp;
} SaveOptions;

enum { VARIANT_BY_NAME = 0 };
enum { DEFAULT_DELAY_MS = 100 }; /* before the user picks another */

/* load.c: the file as an image, one layer per page (page 1 at the bottom);
 * -1 with *error set when not even page 1 decodes (G_IO_ERROR_CANCELLED:
 * the user cancelled the dialog). */
gint32 flicfilter_load(const gchar *filename, gint32 palettes, GimpRunMode run_mode, GError **error);

/* thumb.c: the postage stamp as an image, or page 1 scaled to fit size;
 * *info: the file's facts. -1 with *error set on failure. */
gint32 flicfilter_load_thumb(const gchar *filename, gint size, flic_info *info, GError **error);

/* save.c: the image's layers as pages; the image is left as it was. */
gboolean flicfilter_save(const gchar *filename, gint32 image, const SaveOptions *options, GError **error);

/* dialogs.c: FALSE when the user cancels. */
gboolean flicfilter_palettes_dialog(const gchar *filename, gint32 *palettes);
gboolean flicfilter_save_dialog(SaveOptions *options);

/* pages.c */
gint32 page_image_new(gint width, gint height, const uint8_t *palette /* null: RGB */, const gchar *filename);
/* A new layer on top of the image, filled from pixels (indices, or RGBA
 * bytes for an RGB image), rows width pixels apart. */
gint32 page_layer_add(gint32 image, const gchar *name, gint width, gint height, const uint8_t *pixels);
/* The pixels of a layer at x, y (in the layer), w x h of them, in format. */
void layer_pixels_get(gint32 layer, gint x, gint y, gint w, gint h, const Babl *format, uint8_t *pixels);
void layer_pixels_set(gint32 layer, gint w, gint h, const Babl *format, const uint8_t *pixels);
/* The library's failure as a GError, naming the file. */
void flic_failure(GError **error, const gchar *filename, const gchar *what, int code);

/* compose.c: the layer over the page of width x height pixels (scratch:
 * room for 4 bytes a pixel). Indices: a pixel whose alpha is below half
 * leaves the page as it was. RGBA: by the pixels' alpha times the layer's
 * opacity. */
void draw_indexed_layer(gint32 layer, uint8_t *indices, gint width, gint height, uint8_t *scratch);
void draw_rgb_layer(gint32 layer, uint8_t *rgba, gint width, gint height, uint8_t *scratch);
void clear_rgba(uint8_t *rgba, gint width, gint height); /* opaque black */

/* frame_names.c: "Frame N (Dms) (replace)", and what a layer's name says. */
enum { DISPOSE_COMBINE = 0, DISPOSE_REPLACE = 1 };
gchar *frame_name(gint page, gint delay_ms);
gint frame_name_delay(const gchar *name); /* 0: the name gives none */
gint frame_name_disposal(const gchar *name);

#endif /* FLICFILTER_GIMP_PLUGIN_H */
