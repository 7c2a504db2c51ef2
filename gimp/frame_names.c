/* Layer names in GIMP's animation convention: "Frame 3 (71ms) (replace)".
 * A delay is "(N ms)" anywhere in the name; "(replace)" shows the layer
 * alone, "(combine)" over the page before it, which is also what a name
 * without either means, as GIMP's playback takes it. */
#include "gimp/plugin.h"

#include <stdlib.h>
#include <string.h>

gchar *frame_name(gint page, gint delay_ms)
{
    return g_strdup_printf("Frame %d (%dms) (replace)", page, delay_ms);
}

gint frame_name_delay(const gchar *name)
{
    for (const gchar *p = strchr(name, '('); p; p = strchr(p + 1, '(')) {
        if (!g_ascii_isdigit(p[1]))
            continue;
        gchar *end;
        gint64 delay = g_ascii_strtoll(p + 1, &end, 10);
        while (*end == ' ')
            ++end;
        if (strncmp(end, "ms)", 3) == 0 && delay > 0 && delay <= G_MAXINT32)
            return (gint)delay;
    }
    return 0;
}

gint frame_name_disposal(const gchar *name)
{
    return strstr(name, "(replace)") ? DISPOSE_REPLACE : DISPOSE_COMBINE;
}
