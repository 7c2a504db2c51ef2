#!/usr/bin/env bash
# What a newcomer expects of a command-line tool: --version, info of several
# files as JSON lines, "-" for standard output, create --resize, postage
# stamps kept by edits of page 1, progress only on a terminal and never with
# --quiet.
set -euo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"

cd "$WORK"
"$FLIC" sample movie.flc --frames 4 --size 64x48 --quiet
"$FLIC" sample plain.flc --frames 2 --size 32x24 --no-stamp --quiet
make_png a.png 64x48
make_png small.png 32x24

say "--version"
expect_status 0 "flic --version" "$FLIC" --version
grep -qE '^flic [0-9]+\.[0-9]+\.[0-9]+$' out && pass "a version line" || failed "--version printed: $(cat out)"

say "info of several files"
expect_status 0 "info --json of two files" "$FLIC" info --json movie.flc plain.flc
[ "$(wc -l <out)" = 2 ] && pass "one line each" || failed "info --json printed: $(cat out)"
if [ -n "$JSONPY" ]; then
    "$JSONPY" - out <<'PY' && pass "JSON lines with file and fps" || failed "JSON lines: $(cat out)"
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
assert [l["file"] for l in lines] == ["movie.flc", "plain.flc"], lines
# Made without --speed: 100 ms, 10 frames a second.
assert all(l["delay_ms"] == 100 and l["fps"] == 10.0 for l in lines), lines
assert lines[0]["has_stamp"] and not lines[1]["has_stamp"], lines
PY
fi
expect_status 1 "info with one missing file among others" "$FLIC" info movie.flc nosuch.flc plain.flc
[ "$(grep -c '^file:' out)" = 2 ] && grep -q "nosuch.flc: cannot open it" err && pass "the others are described" ||
    failed "info of three: $(cat out err)"

say "speed 0"
"$FLIC" speed plain.flc 0 >/dev/null 2>&1
expect_status 0 "info of a file of speed 0" "$FLIC" info plain.flc
grep -q '^speed: *0 (as fast as the player can)$' out && pass "says what speed 0 means" || failed "info printed: $(cat out)"
if [ -n "$JSONPY" ]; then
    "$FLIC" info --json plain.flc >out
    "$JSONPY" -c 'import json, sys; l = json.load(open(sys.argv[1])); assert l["fps"] is None, l' out &&
        pass "speed 0 has no rate in JSON" || failed "info --json: $(cat out)"
fi

say "\"-\" writes to standard output, the same bytes as a file"
for cmd in gif stamp sheet; do
    "$FLIC" "$cmd" movie.flc "file.$cmd" --quiet
    FLIC_WINE_RAW_STDOUT=1 "$FLIC" "$cmd" movie.flc - --quiet >"stdout.$cmd"
    cmp -s "file.$cmd" "stdout.$cmd" && pass "$cmd -" || failed "$cmd - differs from $cmd FILE"
done

say "create --resize"
expect_status 0 "create --resize of two sizes" "$FLIC" create resized.flc a.png small.png --resize
"$FLIC" info --json resized.flc >out
grep -q '"width": 64, "height": 48, "depth": 8, "frames": 2' out && pass "two pages of the first image's size" ||
    failed "create --resize: $(cat out)"
grep -q "small.png: 32x24 image resized to 64x48" err && pass "the resize is said" || failed "no note: $(cat err)"

say "postage stamps: kept by edits of page 1, dropped by --no-stamp"
stamp_of() { "$FLIC" info --json "$1" | grep -o '"has_stamp": [a-z]*' | cut -d' ' -f2; }
while IFS='|' read -r file edit want; do
    cp "$file" e.flc
    read -r -a argv <<<"$edit"
    "$FLIC" "${argv[0]}" e.flc "${argv[@]:1}" 2>err || failed "$edit: $(cat err)"
    got=$(stamp_of e.flc)
    [ "$got" = "$want" ] && pass "$file, $edit: stamp $got" || failed "$file, $edit: stamp $got, wanted $want"
done <<'TABLE'
movie.flc|replace 1 a.png|true
movie.flc|insert 1 a.png|true
movie.flc|delete 1|true
movie.flc|replace 2 a.png|true
movie.flc|replace 1 a.png --no-stamp|false
movie.flc|insert 1 a.png --no-stamp|false
movie.flc|delete 1 --no-stamp|false
plain.flc|replace 1 small.png|false
plain.flc|replace 1 small.png --stamp|true
TABLE
# The kept stamp is the new page 1's: as if made with create.
cp movie.flc e.flc
"$FLIC" replace e.flc 1 a.png
"$FLIC" create c.flc a.png --quiet
"$FLIC" stamp e.flc e.png --quiet
"$FLIC" stamp c.flc c.png --quiet
cmp -s e.png c.png && pass "the stamp after replace 1 is the one create makes" || failed "stamps differ"
cp movie.flc e.flc
"$FLIC" delete e.flc 1
"$FLIC" framehash e.flc >after
"$FLIC" framehash movie.flc | tail -n +2 | cut -d' ' -f2- >want
cut -d' ' -f2- after | cmp -s - want && pass "delete 1 with the stamp kept: the other pages unchanged" ||
    failed "pages changed by delete 1"

say "progress: on a terminal only, never with --quiet"
# A job of two seconds or more: every file-changing call slowed by the shim,
# the pages many enough that their frames leave the write buffer again and again.
slow() { LD_PRELOAD=$SHIM FLIC_DELAY_US=20000 "$@"; }
if [ -n "$SHIM" ] && [ -f "$SHIM" ]; then
    export ASAN_OPTIONS=${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}verify_asan_link_order=0
    slow "$FLIC" sample long.flc --frames 80 --size 320x200 2>err
    ! grep -q "page [0-9]*/" err && grep -q "80 pages of 320x200 written" err && pass "none when stderr is no terminal" ||
        failed "sample to a file: $(head -c 200 err)"
    if command -v script >/dev/null; then
        export SHIM FLIC
        script -qec 'LD_PRELOAD=$SHIM FLIC_DELAY_US=20000 $FLIC sample long.flc --frames 80 --size 320x200 --force' /dev/null >tty || true
        grep -q "sample: page [0-9]*/80" tty && pass "shown on a terminal" || failed "no progress on a terminal: $(head -c 200 tty)"
        script -qec 'LD_PRELOAD=$SHIM FLIC_DELAY_US=20000 $FLIC sample long.flc --frames 80 --size 320x200 --force --quiet' /dev/null >tty || true
        [ ! -s tty ] && pass "--quiet: nothing on a terminal" || failed "--quiet printed: $(head -c 200 tty)"
    fi
fi
for cmd in "export movie.flc pages" "gif movie.flc q.gif" "sheet movie.flc q.png" "create q.flc a.png" \
           "sample q2.flc"; do
    read -r -a argv <<<"$cmd"
    "$FLIC" "${argv[@]}" --quiet 2>err && [ ! -s err ] && pass "$cmd --quiet: silent" ||
        failed "$cmd --quiet: $(cat err)"
done

finish
