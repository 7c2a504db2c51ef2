/* file-flicfilter: registers the FLIC procedures with GIMP and runs them.
 * The load procedure takes .fli and .flc by name with no magic, at a
 * higher priority (-1) than GIMP's own FLI plug-in, which also claims both
 * names: GIMP picks it for those files. A second load procedure takes
 * FLIC files of other names by their type field (bytes 4-5). */
#include "gimp/plugin.h"

#include <string.h>

/* GIMP calls query to learn the procedures and run to execute one of them. run picks a helper by
   the procedure's name; run_load and run_thumb put their results in values from index 1 on and
   raise the count, and the status they return goes into values[0] at the end. */
static void query(void);
static void run(const gchar *name, gint nparams, const GimpParam *param, gint *nreturn_vals,
                GimpParam **return_vals);

/* The members are the init, quit, query and run callbacks in that order; there is nothing to do at
   start or exit, so the first two are NULL. */
const GimpPlugInInfo PLUG_IN_INFO = {NULL, NULL, query, run};

MAIN()

#define FLIC_MAGIC "4,short,0x11af,4,short,0x12af"
#define FLIC_MIME "image/x-flic"

static void install_load(const gchar *proc, const gchar *blurb)
{
    /* run_load reads these by position, so a change of order here must be made there too. It
       treats palettes as optional: a call with only the first three arguments still works. */
    static const GimpParamDef args[] = {
        {GIMP_PDB_INT32, "run-mode", "The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }"},
        {GIMP_PDB_STRING, "filename", "The name of the file to load"},
        {GIMP_PDB_STRING, "raw-filename", "The name entered"},
        {GIMP_PDB_INT32, "palettes",
         "Pages of different palettes: 0 an RGB image, 1 indexed with the first page's palette"},
    };
    /* The status GIMP puts first in each result is not declared, so this image is values[1] in
       run_load. */
    static const GimpParamDef returns[] = {{GIMP_PDB_IMAGE, "image", "Output image"}};
    gimp_install_procedure(proc, blurb,
                           "Every page becomes a layer named \"Frame N (Dms) (replace)\", page 1 at the bottom. "
                           "Pages of one palette give an indexed image; of different palettes an RGB image, or "
                           "indexed with the first palette (palettes 1). A damaged file opens with the pages "
                           "that decode.",
                           "flicfilter", "flicfilter", "2026", "FLIC animation", NULL, GIMP_PLUGIN,
                           G_N_ELEMENTS(args), G_N_ELEMENTS(returns), args, returns);
    gimp_register_file_handler_mime(proc, FLIC_MIME);
    gimp_register_thumbnail_loader(proc, THUMB_PROC);
}

/* Within each group the procedure is installed before its handlers are registered, because GIMP
   attaches a handler to a procedure it already knows by name. */
static void query(void)
{
    install_load(LOAD_PROC, "Opens FLIC animations (.fli, .flc), every page a layer");
    gimp_register_magic_load_handler(LOAD_PROC, "fli,flc", "", "");
    gimp_register_file_handler_priority(LOAD_PROC, -1);
    install_load(LOAD_MAGIC_PROC, "Opens FLIC animations of any name, every page a layer");
    /* The magic is a list of offset, type, value triples, and a match of either one is enough.
       With no extension given, the content alone selects this procedure. */
    gimp_register_magic_load_handler(LOAD_MAGIC_PROC, "", "", FLIC_MAGIC);

    static const GimpParamDef thumb_args[] = {
        {GIMP_PDB_STRING, "filename", "The name of the file to load"},
        {GIMP_PDB_INT32, "thumb-size", "Preferred thumbnail size"},
    };
    /* The order is a contract with run_thumb: the image goes in values[1] and the four numbers in
       values[2] to values[5], in the order of its facts array. */
    static const GimpParamDef thumb_returns[] = {
        {GIMP_PDB_IMAGE, "image", "Thumbnail image"},
        {GIMP_PDB_INT32, "image-width", "Width of the full-sized image"},
        {GIMP_PDB_INT32, "image-height", "Height of the full-sized image"},
        {GIMP_PDB_INT32, "image-type", "Type of the image"},
        {GIMP_PDB_INT32, "num-layers", "Number of pages"},
    };
    gimp_install_procedure(THUMB_PROC, "The postage stamp of a FLIC file, or its page 1 scaled",
                           "The file's postage stamp as it is, or page 1 scaled to fit thumb-size when the file "
                           "has none.",
                           "flicfilter", "flicfilter", "2026", NULL, NULL, GIMP_PLUGIN, G_N_ELEMENTS(thumb_args),
                           G_N_ELEMENTS(thumb_returns), thumb_args, thumb_returns);

    /* save_options and run_save use these positions: 0 the run mode, 1 the image, 3 the file name,
       5 to 7 the options that a script passes. */
    static const GimpParamDef save_args[] = {
        {GIMP_PDB_INT32, "run-mode", "The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }"},
        {GIMP_PDB_IMAGE, "image", "Input image"},
        {GIMP_PDB_DRAWABLE, "drawable", "Drawable to export (every layer is)"},
        {GIMP_PDB_STRING, "filename", "The name of the file to export the image in"},
        {GIMP_PDB_STRING, "raw-filename", "The name entered"},
        {GIMP_PDB_INT32, "delay", "Delay in ms of layers whose name gives none"},
        {GIMP_PDB_INT32, "variant", "0 by the file name (.fli: FLI), 1 FLI, 2 FLC"},
        {GIMP_PDB_INT32, "stamp", "1: an FLC gets a postage stamp, 0: none"},
    };
    gimp_install_procedure(SAVE_PROC, "Exports the layers as a FLIC animation (FLC, or FLI up to 320x200)",
                           "Layers bottom first are the pages, each for the delay its name gives "
                           "(\"Frame 2 (100ms)\") or the default; \"(combine)\" layers (and names without "
                           "\"(replace)\") are drawn over the page before. An RGB image is converted to one palette "
                           "on a copy. The file is packed, an FLC with a postage stamp unless stamp is 0.",
                           "flicfilter", "flicfilter", "2026", "FLIC animation", "*", GIMP_PLUGIN,
                           G_N_ELEMENTS(save_args), 0, save_args, NULL);
    gimp_register_file_handler_mime(SAVE_PROC, FLIC_MIME);
    gimp_register_save_handler(SAVE_PROC, "flc,fli", "");
    gimp_register_file_handler_priority(SAVE_PROC, -1);
}

/* Relies on run having checked for at least three arguments. On failure *n keeps the 1 that run
   set, so run can decide whether to add a message. */
static GimpPDBStatusType run_load(const GimpParam *param, gint nparams, GimpParam *values, gint *n, GError **error)
{
    gint32 palettes = nparams > 3 ? param[3].data.d_int32 : PALETTES_RGB;
    gint32 image = flicfilter_load(param[1].data.d_string, palettes, param[0].data.d_int32, error);
    /* Closing the palettes dialog also comes back as -1; only the error's domain and code tell it
       from a real failure, and GIMP must get CANCEL for it. */
    if (image == -1)
        return g_error_matches(*error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ? GIMP_PDB_CANCEL : GIMP_PDB_EXECUTION_ERROR;
    values[1].type = GIMP_PDB_IMAGE;
    values[1].data.d_image = image;
    *n = 2;
    return GIMP_PDB_SUCCESS;
}

/* Returns the thumbnail with facts about the file itself: a 320x200 animation shown as a 128x80
   thumbnail still reports 320 and 200. */
static GimpPDBStatusType run_thumb(const GimpParam *param, gint nparams, GimpParam *values, gint *n, GError **error)
{
    if (nparams < 2)
        return GIMP_PDB_CALLING_ERROR;
    /* Filled by flicfilter_load_thumb once the file is open, so it is read only after the image is
       known to be valid. */
    flic_info info;
    gint32 image = flicfilter_load_thumb(param[0].data.d_string, param[1].data.d_int32, &info, error);
    if (image == -1)
        return GIMP_PDB_EXECUTION_ERROR;
    const gint32 facts[] = {info.width, info.height, GIMP_INDEXED_IMAGE, info.frames};
    values[1].type = GIMP_PDB_IMAGE;
    values[1].data.d_image = image;
    for (gint i = 0; i < 4; ++i) {
        values[2 + i].type = GIMP_PDB_INT32;
        values[2 + i].data.d_int32 = facts[i];
    }
    *n = 6;
    return GIMP_PDB_SUCCESS;
}

/* The options: the script's arguments, the last ones used, or the dialog's. */
static gboolean save_options(const GimpParam *param, gint nparams, SaveOptions *options)
{
    /* Set before the switch because gimp_get_data leaves its target untouched when nothing is
       stored yet: the first interactive export then starts from these values. */
    SaveOptions defaults = {DEFAULT_DELAY_MS, VARIANT_BY_NAME, TRUE};
    *options = defaults;
    switch (param[0].data.d_int32) {
    case GIMP_RUN_NONINTERACTIVE:
        /* All three options are read below, the last at index 7, so a script has to pass the full
           eight arguments. */
        if (nparams < 8)
            return FALSE;
        options->delay_ms = param[5].data.d_int32;
        options->variant = param[6].data.d_int32;
        options->stamp = param[7].data.d_int32 != 0;
        /* Script values are checked here since no dialog limits them: a delay of -1 or a variant
           of 3 gives FALSE, which run_save reports as a calling error. */
        return options->delay_ms >= 0 && options->variant >= VARIANT_BY_NAME && options->variant <= FLIC_FLC;
    case GIMP_RUN_INTERACTIVE:
        /* The options of the last successful export in this GIMP session become the dialog's
           starting values. */
        gimp_get_data(SAVE_PROC, options);
        return flicfilter_save_dialog(options);
    default:
        /* Running with the last values, and any other mode, takes the stored options, or the
           defaults, without asking. */
        gimp_get_data(SAVE_PROC, options);
        return TRUE;
    }
}

static GimpPDBStatusType run_save(const GimpParam *param, gint nparams, GError **error)
{
    SaveOptions options;
    /* Makes param[0] to param[4] readable; save_options checks the count again before it reads the
       options after them. */
    if (nparams < 5)
        return GIMP_PDB_CALLING_ERROR;
    /* FALSE has two meanings: in interactive mode the user closed the dialog, otherwise the
       arguments were bad. */
    if (!save_options(param, nparams, &options))
        return param[0].data.d_int32 == GIMP_RUN_INTERACTIVE ? GIMP_PDB_CANCEL : GIMP_PDB_CALLING_ERROR;
    /* The drawable in param[2] is not passed on, because the export takes the image's layers. */
    if (!flicfilter_save(param[3].data.d_string, param[1].data.d_image, &options, error))
        return GIMP_PDB_EXECUTION_ERROR;
    /* Reached only after a successful export, so cancelled or failed ones leave the stored options
       alone. Scripts do not change what the user's next dialog shows. */
    if (param[0].data.d_int32 != GIMP_RUN_NONINTERACTIVE)
        gimp_set_data(SAVE_PROC, &options, sizeof options);
    return GIMP_PDB_SUCCESS;
}

static void run(const gchar *name, gint nparams, const GimpParam *param, gint *nreturn_vals,
                GimpParam **return_vals)
{
    /* Static because GIMP reads the array after run has returned. Six entries hold the largest
       result, the thumbnail's: the status, the image and four numbers. A procedure returning more
       needs a larger array. */
    static GimpParam values[6];
    GError *error = NULL;
    /* Stays in force for a name that matches none of the procedures below. */
    GimpPDBStatusType status = GIMP_PDB_CALLING_ERROR;
    /* Layer pixels are read and written through GEGL buffers, so GEGL has to be started before any
       helper runs. */
    gegl_init(NULL, NULL);
    *nreturn_vals = 1;
    *return_vals = values;
    if (strcmp(name, LOAD_PROC) == 0 || strcmp(name, LOAD_MAGIC_PROC) == 0)
        status = nparams >= 3 ? run_load(param, nparams, values, nreturn_vals, &error) : GIMP_PDB_CALLING_ERROR;
    else if (strcmp(name, THUMB_PROC) == 0)
        status = run_thumb(param, nparams, values, nreturn_vals, &error);
    else if (strcmp(name, SAVE_PROC) == 0)
        status = run_save(param, nparams, &error);
    /* GIMP accepts a message string as the second value of a failed call. The string still belongs
       to error, which is therefore not freed here: GIMP reads it after run returns. A calling
       error without a GError returns the status alone. */
    if (status != GIMP_PDB_SUCCESS && error) {
        *nreturn_vals = 2;
        values[1].type = GIMP_PDB_STRING;
        values[1].data.d_string = error->message;
    }
    values[0].type = GIMP_PDB_STATUS;
    values[0].data.d_status = status;
}
