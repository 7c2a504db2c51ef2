#!/usr/bin/env bash
# flic info: the description of the four good samples, as text and as JSON.
set -euo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"

if ! have_samples; then
    say "SKIP: no samples in '$SHARED'"
    exit 0
fi

say "flic info on the samples: format, size, frames, speed, delay, stamp"
# file format width height depth frames speed delay has_stamp stamp_w stamp_h
while read -r file format width height frames speed delay stamp sw sh; do
    text=$("$FLIC" info "$SAMPLES/$file")
    for line in "format: *$format" "width: *$width" "height: *$height" "depth: *8" "frames: *$frames" \
        "speed: *$speed" "delay: *$delay ms"; do
        if grep -q "^$line" <<<"$text"; then pass "$file text: $line"; else failed "$file text lacks '$line'"; fi
    done
    if [ "$stamp" = true ]; then want_stamp="stamp: *${sw}x${sh}"; else want_stamp="stamp: *none"; fi
    if grep -q "^$want_stamp" <<<"$text"; then pass "$file text: $want_stamp"; else failed "$file text lacks '$want_stamp'"; fi

    json=$("$FLIC" info --json "$SAMPLES/$file")
    check "$file --json parses and holds the same values" "$JSONPY" -c '
import json, sys
d = json.loads(sys.argv[1])
want = dict(format=sys.argv[2], width=int(sys.argv[3]), height=int(sys.argv[4]), depth=8,
            frames=int(sys.argv[5]), speed=int(sys.argv[6]), delay_ms=int(sys.argv[7]),
            has_stamp=sys.argv[8] == "true", file_bytes=int(sys.argv[11]))
if want["has_stamp"]:
    want.update(stamp_width=int(sys.argv[9]), stamp_height=int(sys.argv[10]))
bad = {k: (d.get(k), v) for k, v in want.items() if d.get(k) != v or type(d.get(k)) != type(v)}
if bad:
    sys.exit("mismatch: %r" % bad)
' "$json" "$format" "$width" "$height" "$frames" "$speed" "$delay" "$stamp" "$sw" "$sh" \
        "$(wc -c <"$SAMPLES/$file")"
    grep -q "^file size: *$(wc -c <"$SAMPLES/$file") bytes$" <<<"$text" && pass "$file text: its file size" ||
        failed "$file text lacks its file size"
done <<'TABLE'
2422.flc FLC 320 200 27 171 171 true 100 63
a.fli FLI 320 200 384 5 71 false 0 0
hopper.fli FLC 128 128 1 40 40 false 0 0
hopper_palette_chunk_second.fli FLC 128 128 1 40 40 false 0 0
TABLE

say "the compression line: the kinds of chunk the frames hold, as they first appear"
while IFS='|' read -r file kinds; do
    text=$("$FLIC" info "$SAMPLES/$file" | sed -n 's/^compression: *//p')
    json=$("$FLIC" info --json "$SAMPLES/$file" | "$JSONPY" -c 'import json, sys; print(json.load(sys.stdin)["compression"])')
    [ "$text" = "$kinds" ] && [ "$json" = "$kinds" ] && pass "$file: $kinds" ||
        failed "$file: compression '$text', in JSON '$json', wanted '$kinds'"
done <<'TABLE'
2422.flc|PSTAMP, COLOR_256, BYTE_RUN, DELTA_FLC
a.fli|COLOR_64, BYTE_RUN, DELTA_FLI
hopper.fli|COLOR_256, BYTE_RUN
hopper_palette_chunk_second.fli|BYTE_RUN, COLOR_256
TABLE

say "flic info on what is not a readable FLIC file: exit 1 with the code's name"
printf 'not a flic file at all, but long enough to hold a header.%.0s' {1..4} >"$WORK/text.flc"
expect_status 1 "a text file" "$FLIC" info "$WORK/text.flc"
grep -q "^flic: $WORK/text.flc: .*(FLT_ERR_FORMAT)$" "$WORK/err" && pass "message names FLT_ERR_FORMAT" ||
    failed "message: $(cat "$WORK/err")"
expect_status 1 "a missing file" "$FLIC" info "$WORK/missing.flc"
grep -q "(FLT_ERR_OPEN_READ)$" "$WORK/err" && pass "message names FLT_ERR_OPEN_READ" || failed "message: $(cat "$WORK/err")"
[ ! -s "$WORK/out" ] && pass "nothing on stdout after a failure" || failed "stdout: $(cat "$WORK/out")"

finish
