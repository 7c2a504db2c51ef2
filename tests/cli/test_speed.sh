#!/usr/bin/env bash
# Frame speed: --speed and --fps on create and sample, flic speed in place in
# either unit (FLI rounded to 1/70 s, said so), fps in flic info; create
# packs unless --no-pack, keeping the pages.
set -euo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"

json() { "$FLIC" info --json "$1" | "$JSONPY" -c "import json,sys; print(json.load(sys.stdin)['$2'])"; }

say "sample and speed: the header's speed in milliseconds, fps in info"
"$FLIC" sample "$WORK/s.flc" --frames 4 --fps 15 2>/dev/null
check "--fps 15: 67 ms" [ "$(json "$WORK/s.flc" speed)" = 67 ]
check "info: 14.93 fps" grep -q '^delay: *67 ms (14.93 fps)' <("$FLIC" info "$WORK/s.flc")
cp "$WORK/s.flc" "$WORK/before.flc"
"$FLIC" speed "$WORK/s.flc" 100
check "speed 100: 100 ms, 10 fps" [ "$(json "$WORK/s.flc" speed) $(json "$WORK/s.flc" fps)" = "100 10.0" ]
check "nothing but the speed field changed" "$JSONPY" - "$WORK/before.flc" "$WORK/s.flc" <<'PYEOF'
import sys
a, b = (open(p, "rb").read() for p in sys.argv[1:3])
assert len(a) == len(b) and a[:16] == b[:16] and a[20:] == b[20:]
assert int.from_bytes(b[16:20], "little") == 100
PYEOF
if command -v ffprobe >/dev/null 2>&1; then
    "$FLIC" speed "$WORK/s.flc" --fps 15
    check "FFmpeg: 1000/67 frames a second" \
        [ "$(ffprobe -v error -show_entries stream=r_frame_rate -of csv=p=0 "$WORK/s.flc")" = 1000/67 ]
fi

say "an FLI's delay: the speed note gives the delay info gives"
"$FLIC" convert "$WORK/s.flc" "$WORK/s.fli" 2>/dev/null
"$FLIC" speed "$WORK/s.fli" --fps 30 2>"$WORK/err"
check "--fps 30: 2/70 s, 28 ms in info and in the note" [ "$(json "$WORK/s.fli" delay_ms)" = 28 ] &&
    grep -q 'rounded to 2/70 s (28 ms)' "$WORK/err"

say "defaults that play: sources without timing get 100 ms, others keep theirs"
"$FLIC" sample "$WORK/d.flc" --frames 3 --quiet
"$FLIC" speed "$WORK/s.flc" 40
if tool_has create; then
    "$FLIC" export "$WORK/d.flc" "$WORK/d-pages" --quiet
    "$FLIC" create "$WORK/c.flc" "$WORK/d-pages/page-0001.png" "$WORK/d-pages/page-0002.png" --quiet
    "$FLIC" convert "$WORK/d-pages/page-%04d.png" "$WORK/p.flc" 2>/dev/null
    "$FLIC" convert "$WORK/s.flc" "$WORK/kept.flc" 2>/dev/null
    for case in "sample d.flc 100" "create c.flc 100" "convert-from-PNGs p.flc 100" "convert-from-FLC kept.flc 40"; do
        set -- $case
        check "$1: speed $3" [ "$(json "$WORK/$2" speed)" = "$3" ]
    done
fi

say "usage errors"
expect_status 2 "MS and --fps" "$FLIC" speed "$WORK/s.flc" 100 --fps 15
expect_status 2 "--fps 0" "$FLIC" speed "$WORK/s.flc" --fps 0
expect_status 2 "no delay" "$FLIC" speed "$WORK/s.flc"
expect_status 2 "--speed and --fps" "$FLIC" sample "$WORK/t.flc" --speed 10 --fps 15
expect_status 1 "not a FLIC file" "$FLIC" speed "$WORK/missing.flc" 100

if have_samples; then
    say "an FLI counts 1/70 s"
    cp "$SAMPLES/a.fli" "$WORK/a.fli" && chmod u+w "$WORK/a.fli"
    "$FLIC" speed "$WORK/a.fli" 100 2>"$WORK/err"
    check "100 ms: 7/70 s, no note" [ "$(json "$WORK/a.fli" speed)" = 7 ] && [ ! -s "$WORK/err" ]
    "$FLIC" speed "$WORK/a.fli" --fps 15 2>"$WORK/err"
    check "--fps 15: 5/70 s, rounded and said so" [ "$(json "$WORK/a.fli" speed)" = 5 ] && grep -q 'rounded to 5/70 s' "$WORK/err"
fi

say "create: packed by default, the same pages as --no-pack, with its speed"
"$FLIC" sample "$WORK/src.flc" --frames 8 2>/dev/null
"$FLIC" export "$WORK/src.flc" "$WORK/pages" >/dev/null 2>&1
"$FLIC" create "$WORK/packed.flc" "$WORK"/pages/page-*.png --speed 40 2>/dev/null
"$FLIC" create "$WORK/plain.flc" "$WORK"/pages/page-*.png --speed 40 --no-pack 2>/dev/null
check "the same pages" cmp -s <("$FLIC" framehash "$WORK/packed.flc") <("$FLIC" framehash "$WORK/plain.flc")
check "both 40 ms" [ "$(json "$WORK/packed.flc" speed) $(json "$WORK/plain.flc" speed)" = "40 40" ]
check "the stamp kept" [ "$(json "$WORK/packed.flc" has_stamp)" = True ]
# The sample's rings change almost every pixel, so the gain is small here;
# test_pack.sh holds the size targets.
check "packed smaller than the module's frames" \
    [ "$(stat -c %s "$WORK/packed.flc")" -lt "$(stat -c %s "$WORK/plain.flc")" ]

finish
