#!/usr/bin/env bash
# --keep-going on a file cut at 10,000 bytes, whose page 10 does not decode:
# export, gif, sheet and convert write the nine good pages, the same as from
# the whole file, say which page failed and exit 1; without the flag nothing
# is written; on a sound file the flag changes nothing.
set -euo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"
require_samples
require_command export
IN="$SAMPLES/2422.flc"
CUT="$WORK/cut.flc"
head -c 10000 "$IN" >"$CUT"
said="cut.flc: page 10 does not decode (read failed or the file is cut short); pages 1 to 9 written, the rest left out"

# The same pages of the whole file, to compare with.
"$FLIC" export "$IN" "$WORK/good" --pages 1-9 --quiet
"$FLIC" sheet "$IN" "$WORK/good.png" --pages 1-9 --quiet
have_gif=0
tool_has gif && have_gif=1
[ "$have_gif" = 1 ] && "$FLIC" gif "$IN" "$WORK/good.gif" --pages 1-9 --quiet

say "without --keep-going nothing is written"
expect_status 1 "export of the cut file" "$FLIC" export "$CUT" "$WORK/none" --quiet
[ ! -e "$WORK/none" ] && pass "no directory left" || failed "export left $(ls "$WORK/none")"

say "with --keep-going the good pages are written"
# command | output | exit | what the output is compared with
while IFS='|' read -r what args out want same; do
    [[ $args == gif* || $out == *.gif ]] && [ "$have_gif" = 0 ] && { say "  skip $what: no GIF"; continue; }
    read -r -a argv <<<"$args"
    expect_status "$want" "$what" "$FLIC" "${argv[@]}"
    grep -qF "$said" "$WORK/err" && pass "$what says page 10 failed, pages 1 to 9 written" ||
        failed "$what said: $(cat "$WORK/err")"
    if [ -d "$WORK/$out" ]; then
        diff -r "$WORK/$same" "$WORK/$out" >/dev/null && pass "$what: pages 1 to 9, as from the whole file" ||
            failed "$what: $(ls "$WORK/$out" | tr '\n' ' ')"
    else
        cmp -s "$WORK/$same" "$WORK/$out" && pass "$what: as from pages 1 to 9 of the whole file" ||
            failed "$what: differs from $same"
    fi
done <<TABLE
export|export $CUT $WORK/pages --keep-going --quiet|pages|1|good
sheet|sheet $CUT $WORK/s.png --keep-going --quiet|s.png|1|good.png
gif|gif $CUT $WORK/a.gif --keep-going --quiet|a.gif|1|good.gif
convert to GIF|convert $CUT $WORK/c.gif --keep-going|c.gif|1|good.gif
TABLE
mkdir "$WORK/seq"
expect_status 1 "convert to PNGs" "$FLIC" convert "$CUT" "$WORK/seq/p%04d.png" --keep-going
[ "$(ls "$WORK/seq" | wc -l)" = 9 ] && cmp -s "$WORK/seq/p0009.png" "$WORK/good/page-0009.png" &&
    pass "convert to PNGs: nine pages, as exported" || failed "convert to PNGs: $(ls "$WORK/seq" | tr '\n' ' ')"

say "a range with no page that decodes, a packed output, a sound file"
expect_status 1 "export --pages 12-last --keep-going" "$FLIC" export "$CUT" "$WORK/late" --pages 12-last --keep-going
grep -qF "cut.flc: page 12 does not decode (read failed or the file is cut short); no page written" "$WORK/err" &&
    [ ! -e "$WORK/late" ] && pass "says so, writes nothing" || failed "$(cat "$WORK/err")"
expect_status 2 "convert to FLC --keep-going" "$FLIC" convert "$CUT" "$WORK/x.flc" --keep-going
expect_status 0 "export of a sound file --keep-going" "$FLIC" export "$IN" "$WORK/all" --keep-going --quiet
[ "$(ls "$WORK/all" | wc -l)" = 27 ] && [ ! -s "$WORK/err" ] && pass "every page, nothing said" ||
    failed "$(ls "$WORK/all" | wc -l) pages: $(cat "$WORK/err")"

finish
