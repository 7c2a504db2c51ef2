/* The two questions the plug-in asks when it runs interactively: how to
 * open pages of different palettes, and the export's default delay and
 * postage stamp. */
#include "gimp/plugin.h"

#include <libgimp/gimpui.h>

enum { DIALOG_MAX_DELAY_MS = 65535 };

/* Returns TRUE only for Open. *palettes is both input and output: it selects the button shown
   first, and the toggle callback writes to it as soon as the user picks another, so it may have
   changed even when the dialog is cancelled. A caller must go by the return value. */
gboolean flicfilter_palettes_dialog(const gchar *filename, gint32 *palettes)
{
    gimp_ui_init(PLUG_IN_BINARY, FALSE);
    GtkWidget *dialog = gimp_dialog_new("Open FLIC animation", PLUG_IN_BINARY, NULL, 0, gimp_standard_help_func,
                                        LOAD_PROC, "_Cancel", GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_OK, NULL);
    GtkWidget *box = gtk_vbox_new(FALSE, 12);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), box, TRUE, TRUE, 0);
    /* The display form is valid UTF-8, which GTK labels need, whatever the encoding of the file
       name. The label keeps its own copy of the text, so both strings can be freed before the
       dialog is shown. */
    gchar *name = g_filename_display_basename(filename);
    gchar *text = g_strdup_printf("The pages of %s have different palettes.", name);
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new(text), FALSE, FALSE, 0);
    g_free(text);
    g_free(name);
    /* Each choice is a triple of label, value and an optional place for its button; the NULL label
       at the end closes the list. */
    GtkWidget *choice = gimp_int_radio_group_new(
        FALSE, NULL, G_CALLBACK(gimp_radio_button_update), palettes, *palettes,
        "_RGB: every page in its own colours", PALETTES_RGB, NULL,
        "_Indexed with the first page's palette", PALETTES_FIRST, NULL, NULL);
    gtk_box_pack_start(GTK_BOX(box), choice, FALSE, FALSE, 0);
    gtk_widget_show_all(dialog);
    gboolean ok = gimp_dialog_run(GIMP_DIALOG(dialog)) == GTK_RESPONSE_OK;
    gtk_widget_destroy(dialog);
    return ok;
}

/* Unlike the palette question, this one leaves *options untouched unless the user confirms, since
   the widgets are read only after an OK. */
gboolean flicfilter_save_dialog(SaveOptions *options)
{
    gimp_ui_init(PLUG_IN_BINARY, FALSE);
    GtkWidget *dialog = gimp_export_dialog_new("FLIC", PLUG_IN_BINARY, SAVE_PROC);
    GtkWidget *box = gtk_vbox_new(FALSE, 12);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    gtk_box_pack_start(GTK_BOX(gimp_export_dialog_get_content_area(dialog)), box, TRUE, TRUE, 0);

    GtkWidget *row = gtk_hbox_new(FALSE, 6);
    gtk_box_pack_start(GTK_BOX(row), gtk_label_new("Delay of layers without one:"), FALSE, FALSE, 0);
    /* The arguments run value, lowest, highest, step, page step, page size. The lowest delay is 1,
       so zero cannot be entered, and the page size stays 0 because a spin button has no visible
       page to subtract from its range. */
    GtkObject *adjustment = gtk_adjustment_new(options->delay_ms, 1, DIALOG_MAX_DELAY_MS, 10, 100, 0);
    GtkWidget *delay = gtk_spin_button_new(GTK_ADJUSTMENT(adjustment), 1, 0);
    gtk_box_pack_start(GTK_BOX(row), delay, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), gtk_label_new("ms"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);

    GtkWidget *stamp = gtk_check_button_new_with_mnemonic("Postage _stamp (FLC)");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(stamp), options->stamp);
    gtk_box_pack_start(GTK_BOX(box), stamp, FALSE, FALSE, 0);

    gtk_widget_show_all(dialog);
    gboolean ok = gimp_dialog_run(GIMP_DIALOG(dialog)) == GTK_RESPONSE_OK;
    if (ok) {
        /* The values must be read before the dialog is destroyed, as its child widgets go with it. */
        options->delay_ms = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(delay));
        options->stamp = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(stamp));
    }
    gtk_widget_destroy(dialog);
    return ok;
}
