#!/usr/bin/env bash
# flic sample: the built-in animation is a file that flic info describes, whose
# pages all decode and move, that an independent reader (Pillow) reads to the
# same pages, and that comes out byte for byte the same on every run.
set -euo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"

json_field() { "$JSONPY" -c 'import json,sys; print(json.load(sys.stdin)[sys.argv[1]])' "$1"; }

say "sample with and without options: what flic info says of the file"
# options | width height frames has_stamp stamp_width stamp_height
while IFS='|' read -r options want; do
    rm -f "$WORK/s.flc"
    read -r -a argv <<<"$options"
    if ! "$FLIC" sample "$WORK/s.flc" "${argv[@]}" 2>"$WORK/err"; then
        failed "sample $options: $(cat "$WORK/err")"
        continue
    fi
    "$FLIC" info --json "$WORK/s.flc" >"$WORK/info.json"
    got=""
    for key in format width height frames has_stamp stamp_width stamp_height; do
        got="$got $(json_field $key <"$WORK/info.json")"
    done
    [ "${got# }" = "$want" ] && pass "sample $options: $want" || failed "sample $options: got '${got# }', wanted '$want'"
done <<'TABLE'
|FLC 160 120 24 True 84 63
--frames 5 --size 320x200|FLC 320 200 5 True 100 62
--frames 1 --size 33x17 --no-stamp|FLC 33 17 1 False None None
--size=64x64 --frames=3|FLC 64 64 3 True 63 63
TABLE

say "the default sample: every page decodes, each differs from the one before"
"$FLIC" sample "$WORK/demo.flc"
check "flic decode reads 24 pages" bash -c '"$1" decode "$2" | grep -q "^24 pages, 160x120"' _ "$FLIC" "$WORK/demo.flc"
"$FLIC" framehash "$WORK/demo.flc" >"$WORK/hashes"
[ "$(wc -l <"$WORK/hashes")" = 24 ] && pass "24 page digests" || failed "$(wc -l <"$WORK/hashes") page digests"
[ "$(cut -d' ' -f2 "$WORK/hashes" | uniq | wc -l)" = 24 ] && pass "no page repeats the one before" ||
    failed "consecutive pages repeat"
[ "$(cut -d' ' -f3 "$WORK/hashes" | sort -u | wc -l)" = 1 ] && pass "one palette throughout" || failed "palettes differ"

say "the same file on every run; an existing file only with --force"
"$FLIC" sample "$WORK/again.flc"
cmp -s "$WORK/demo.flc" "$WORK/again.flc" && pass "two runs write the same bytes" || failed "two runs differ"
expect_status 1 "existing OUT.flc" "$FLIC" sample "$WORK/demo.flc"
grep -q -- "--force" "$WORK/err" && pass "message mentions --force" || failed "message: $(cat "$WORK/err")"
expect_status 0 "with --force" "$FLIC" sample "$WORK/demo.flc" --force
ls -A "$WORK" | grep -q '^\..*\.flic-' && failed "a temporary file was left" || pass "no temporary file left"

if [ -n "$PY" ]; then
    say "Pillow reads the sample to the same pages"
    check "Pillow's FLI reader gives the index planes and palettes flic framehash gives" \
        "$PY" - "$WORK/demo.flc" "$WORK/hashes" <<'PYEOF'
import hashlib, sys
from PIL import Image
im = Image.open(sys.argv[1])
want = [line.split() for line in open(sys.argv[2])]
assert im.n_frames == len(want), (im.n_frames, len(want))
for i, (page, planes, palette) in enumerate(want):
    im.seek(i)
    assert hashlib.sha256(im.tobytes()).hexdigest() == planes, "page %s" % page
    assert hashlib.sha256(bytes(im.getpalette()[:768])).hexdigest() == palette, "palette of page %s" % page
PYEOF
else
    say "SKIP: no Python with Pillow"
fi

finish
