#!/usr/bin/env bash
# flic convert from a GIF: the composited frames (a local colour table,
# transparency, disposal to the previous image and to the background, an
# interlaced image) become pages that show what FFmpeg shows, with the most
# common delay; every sample through a GIF and back gives the same images
# and delays.
set -euo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"
PEER="$(dirname "$0")/peer_pages.py"

json() { "$FLIC" info --json "$1" | "$JSONPY" -c "import json,sys; print(json.load(sys.stdin)['$2'])"; }
# The images of the pages, as FFmpeg shows them (an FLC's ring frame left out).
rgb() { "$JSONPY" "$PEER" ffmpeg-rgb "$1" "$(json "$2" width)" "$(json "$2" height)" | sed -n "1,$(json "$2" frames)p"; }

say "a GIF of partial frames"
"$JSONPY" "$(dirname "$0")/gif_fixture.py" "$WORK/fx.gif"
check "converts" "$FLIC" convert "$WORK/fx.gif" "$WORK/fx.flc" 2>"$WORK/err"
check "  6 pages of 64x48" [ "$(json "$WORK/fx.flc" frames) $(json "$WORK/fx.flc" width)x$(json "$WORK/fx.flc" height)" = "6 64x48" ]
check "  100 ms, the most common delay" [ "$(json "$WORK/fx.flc" delay_ms)" = 100 ]
check "  says the delays differ" grep -q 'delays differ (100 to 200 ms)' "$WORK/err"
check "  says a delay of 0 counts as 1/10 s" grep -q 'count as 1/10 s' "$WORK/err"
"$FLIC" convert "$WORK/fx.gif" "$WORK/fx.fli" 2>/dev/null
check "  to an FLI: 7/70 s" [ "$(json "$WORK/fx.fli" format) $(json "$WORK/fx.fli" speed)" = "FLI 7" ]
"$FLIC" convert "$WORK/fx.gif" "$WORK/slow.flc" --speed 250 2>/dev/null
check "  --speed wins over the GIF's delays" [ "$(json "$WORK/slow.flc" delay_ms)" = 250 ]
if have_ffmpeg; then
    check "  every page is the frame FFmpeg composites" cmp -s <(rgb "$WORK/fx.gif" "$WORK/fx.flc") <(rgb "$WORK/fx.flc" "$WORK/fx.flc")
else
    say "SKIP: no ffmpeg"
fi
say "a GIF that lost its trailer keeps its images; one cut inside an image fails"
head -c -1 "$WORK/fx.gif" >"$WORK/notrailer.gif"
check "converts" "$FLIC" convert "$WORK/notrailer.gif" "$WORK/notrailer.flc" 2>"$WORK/err"
check "  the same pages" cmp -s <("$FLIC" framehash "$WORK/fx.flc") <("$FLIC" framehash "$WORK/notrailer.flc")
check "  says the trailer is missing" grep -q 'ends without its trailer; the 6 whole images' "$WORK/err"
head -c -40 "$WORK/fx.gif" >"$WORK/inside.gif"
expect_status 1 "cut inside the last image" "$FLIC" convert "$WORK/inside.gif" "$WORK/inside.flc"
check "  and writes nothing" [ ! -e "$WORK/inside.flc" ]
printf 'GIF89a' >"$WORK/cut.gif"
expect_status 1 "a cut GIF fails" "$FLIC" convert "$WORK/cut.gif" "$WORK/cut.flc"
check "  and writes nothing" [ ! -e "$WORK/cut.flc" ]

require_samples

say "every sample -> GIF -> FLC: the same images and delays (to 1/100 s)"
for file in a.fli 2422.flc hopper.fli; do
    src="$SAMPLES/$file"
    "$FLIC" gif "$src" "$WORK/$file.gif" 2>/dev/null
    "$FLIC" convert "$WORK/$file.gif" "$WORK/$file.flc" 2>/dev/null
    delay=$(json "$src" delay_ms)
    check "$file: $(json "$src" frames) pages" [ "$(json "$WORK/$file.flc" frames)" = "$(json "$src" frames)" ]
    check "  $delay ms -> $(json "$WORK/$file.flc" delay_ms) ms" [ "$(json "$WORK/$file.flc" delay_ms)" = $(( (delay + 5) / 10 * 10 )) ]
    # FFmpeg widens an FLI's 6-bit colours its own way and decodes no frame
    # of hopper.fli (its header runs past its end): the images compared are
    # FFmpeg's of the module's pages as an FLC.
    if have_ffmpeg; then
        "$FLIC" convert "$src" "$WORK/$file.direct.flc" 2>/dev/null
        check "  the same images" cmp -s <(rgb "$WORK/$file.direct.flc" "$src") <(rgb "$WORK/$file.flc" "$src")
    fi
    # The GIF's frames draw only what changed, over the page before, and
    # the tool's reader composites them back to the very indices and colours.
    check "  the same pages" cmp -s <("$FLIC" framehash "$src") <("$FLIC" framehash "$WORK/$file.flc")
    # Through the FLC made beside OUT on the way, whose temporary name is
    # no stale one to clear.
    "$FLIC" convert "$WORK/$file.gif" "$WORK/$file.again.gif" 2>/dev/null
    check "  GIF -> GIF: the same file" cmp -s "$WORK/$file.gif" "$WORK/$file.again.gif"
done
[ -z "$(temps_in "$WORK")" ] && pass "no temporary file left" || failed "left: $(temps_in "$WORK")"

finish
