#!/usr/bin/env bash
# flic convert: every sample through FLC, a PNG sequence and FLI gives the
# same pages (FLI: 6-bit palettes) and delays; FFmpeg and Pillow read the
# FLI output to the same pages; an FLI larger than 320x200 is refused
# before any work.
set -euo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"
PEER="$(dirname "$0")/peer_pages.py"

json() { "$FLIC" info --json "$1" | "$JSONPY" -c "import json,sys; print(json.load(sys.stdin)['$2'])"; }

say "usage and refusals"
"$FLIC" sample "$WORK/wide.flc" --frames 2 --size 321x8 2>/dev/null
expect_status 1 "an FLI wider than 320" "$FLIC" convert "$WORK/wide.flc" "$WORK/wide.fli"
check "  says why" grep -q '320x200' "$WORK/err"
check "  and writes nothing" [ -z "$(ls -A "$WORK" | grep -v '^wide.flc$' | grep -v '^out$' | grep -v '^err$')" ]
expect_status 2 "an OUT of no known kind" "$FLIC" convert "$WORK/wide.flc" "$WORK/wide.avi"
expect_status 2 "a pattern with two numbers" "$FLIC" convert "$WORK/wide.flc" "$WORK/%d-%d.png"
expect_status 1 "an existing OUT without --force" "$FLIC" convert "$WORK/wide.flc" "$WORK/wide.flc"

say "one summary line for every kind of output, from a FLIC file and from PNGs"
"$FLIC" sample "$WORK/four.flc" --frames 4 --size 32x24 --quiet
mkdir "$WORK/sum"
while IFS='|' read -r in out line; do
    expect_status 0 "convert $in to $out" "$FLIC" convert "$WORK/$in" "$WORK/sum/$out"
    # Notes (an FLI's rounded colours) come before it.
    [ "$(grep -c -E ' written$| of their own$' "$WORK/err")" = 1 ] && [ "$(tail -1 "$WORK/err")" = "flic: $WORK/sum/$line" ] &&
        pass "  $line" ||
        failed "  wanted one line '$line', got: $(cat "$WORK/err")"
done <<'TABLE'
four.flc|a.flc|a.flc: 4 pages written
four.flc|a.fli|a.fli: 4 pages written
four.flc|a.gif|a.gif: 4 frames, 0 with a palette of their own
four.flc|a%02d.png|a%02d.png: 4 pages written
sum/a%02d.png|b.flc|b.flc: 4 pages written
sum/a%02d.png|b.fli|b.fli: 4 pages written
sum/a%02d.png|b.gif|b.gif: 4 frames, 0 with a palette of their own
sum/a%02d.png|b%02d.png|b%02d.png: 4 pages written
TABLE

require_samples

say "every sample: FLC, a PNG sequence and back, FLI: the same pages and delays"
for file in a.fli 2422.flc hopper.fli hopper_palette_chunk_second.fli; do
    src="$SAMPLES/$file"
    delay=$(json "$src" delay_ms)
    "$FLIC" framehash "$src" >"$WORK/want"
    "$FLIC" framehash --palette-shift 2 "$src" >"$WORK/want6"

    "$FLIC" convert "$src" "$WORK/$file.flc" 2>/dev/null
    check "$file -> FLC: the same pages" cmp -s <("$FLIC" framehash "$WORK/$file.flc") "$WORK/want"
    check "  the same delay ($delay ms)" [ "$(json "$WORK/$file.flc" delay_ms)" = "$delay" ]

    mkdir "$WORK/$file.frames"
    "$FLIC" convert "$src" "$WORK/$file.frames/%04d.png"
    "$FLIC" convert "$WORK/$file.frames/%04d.png" "$WORK/$file.back.flc" --speed "$delay" 2>/dev/null
    check "$file -> PNGs -> FLC: the same pages" cmp -s <("$FLIC" framehash "$WORK/$file.back.flc") "$WORK/want"

    # Colours round to the nearest multiple of 4 (the unit tests check how),
    # so only a.fli's 6-bit palettes come back exactly.
    "$FLIC" convert "$src" "$WORK/$file.fli" 2>"$WORK/err"
    check "$file -> FLI: the same index planes" \
        cmp -s <("$FLIC" framehash "$WORK/$file.fli" | cut -d' ' -f1,2) <(cut -d' ' -f1,2 "$WORK/want")
    if [ "$file" = a.fli ]; then
        check "  and the same 6-bit palettes" cmp -s <("$FLIC" framehash --palette-shift 2 "$WORK/$file.fli") "$WORK/want6"
    fi
    check "  the delay in 1/70 s" [ "$(json "$WORK/$file.fli" format) $(json "$WORK/$file.fli" speed)" = "FLI $(( (delay * 70 + 500) / 1000 ))" ]
done
check "2422.flc's colours that are not multiples of 4: said so" \
    grep -q 'rounded to multiples of 4' <("$FLIC" convert "$SAMPLES/2422.flc" "$WORK/again.fli" 2>&1)
check "a.fli -> FLI: at most 1.1x a.fli" [ $(($(stat -c %s "$WORK/a.fli.fli") * 10)) -le $(($(stat -c %s "$SAMPLES/a.fli") * 11)) ]

if command -v ffmpeg >/dev/null 2>&1; then
    say "FFmpeg decodes the FLI output to the same pages (6-bit palettes)"
    for file in a.fli 2422.flc hopper.fli; do
        "$FLIC" framehash --palette-shift 2 "$WORK/$file.fli" >"$WORK/pages"
        size="$(json "$WORK/$file.fli" width) $(json "$WORK/$file.fli" height)"
        "$JSONPY" "$PEER" ffmpeg "$WORK/$file.fli" $size 2 >"$WORK/peer"
        check "$file: $(wc -l <"$WORK/pages") pages" cmp -s <(head -n "$(wc -l <"$WORK/pages")" "$WORK/peer") "$WORK/pages"
    done
fi
if [ -n "$PY" ]; then
    say "Pillow decodes the FLI output to the same index planes"
    for file in a.fli 2422.flc hopper.fli; do
        "$FLIC" framehash "$WORK/$file.fli" | cut -d' ' -f1,2 >"$WORK/pages"
        size="$(json "$WORK/$file.fli" width) $(json "$WORK/$file.fli" height)"
        "$PY" "$PEER" pillow "$WORK/$file.fli" $size | cut -d' ' -f1,2 >"$WORK/peer"
        check "$file: $(wc -l <"$WORK/pages") pages" cmp -s "$WORK/peer" "$WORK/pages"
    done
    say "to GIF"
    "$FLIC" convert "$SAMPLES/2422.flc" "$WORK/2422.gif" 2>/dev/null
    check "2422.flc -> GIF: 27 frames of 171 ms" "$PY" -c "
from PIL import Image
im = Image.open('$WORK/2422.gif')
assert im.n_frames == 27 and im.info['duration'] == 170, (im.n_frames, im.info)"
    "$FLIC" export "$SAMPLES/2422.flc" "$WORK/some" --pages 1-3 2>/dev/null
    check "PNGs -> GIF at --fps 20: 3 frames of 50 ms" "$FLIC" convert "$WORK/some/page-%04d.png" "$WORK/some.gif" --fps 20
    check "  as Pillow reads it" "$PY" -c "
from PIL import Image
im = Image.open('$WORK/some.gif')
assert im.n_frames == 3 and im.info['duration'] == 50, (im.n_frames, im.info)"
fi

finish
