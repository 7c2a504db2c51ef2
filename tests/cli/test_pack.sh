#!/usr/bin/env bash
# flic pack: every sample keeps its pages (flic framehash), its variant and
# its speed, shrinks to the issue's targets, reads the same in FFmpeg and Pillow, and
# takes the module's edits as the unpacked file does.
set -euo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"
PEER="$(dirname "$0")/peer_pages.py"

require_samples

field() { "$FLIC" info --json "$1" | "$JSONPY" -c "import json,sys; print(json.load(sys.stdin)['$2'])"; }

say "every sample: the same pages, delay and variant, within its size target"
while read -r file variant target; do
    cp "$SAMPLES/$file" "$WORK/$file" && chmod u+w "$WORK/$file"
    "$FLIC" framehash "$WORK/$file" >"$WORK/before"
    delay=$(field "$WORK/$file" delay_ms)
    check "$file: packs" "$FLIC" pack "$WORK/$file"
    "$FLIC" framehash "$WORK/$file" >"$WORK/after"
    check "$file: the same pages" cmp -s "$WORK/before" "$WORK/after"
    check "$file: still an $variant" [ "$(field "$WORK/$file" format)" = "$variant" ]
    check "$file: the same speed field" [ "$(field "$WORK/$file" speed)" = "$(field "$SAMPLES/$file" speed)" ]
    check "$file: the same delay ($delay ms)" [ "$(field "$WORK/$file" delay_ms)" = "$delay" ]
    before=$(stat -c %s "$SAMPLES/$file")
    after=$(stat -c %s "$WORK/$file")
    check "$file: $before -> $after bytes, at most $target times" \
        "$JSONPY" -c "import sys; sys.exit(not $after <= $target * $before)"
    cp "$WORK/$file" "$WORK/again"
    "$FLIC" pack "$WORK/again" 2>/dev/null
    check "$file: packing a packed file changes nothing" cmp -s "$WORK/$file" "$WORK/again"
done <<'TABLE'
a.fli FLI 1.1
2422.flc FLC 1.1
hopper.fli FLC 1.1
hopper_palette_chunk_second.fli FLC 1.1
TABLE

# hopper.fli holds an FLC under an .fli name; with an FLI's magic its 8-bit
# colours do not fit the 6 bits an FLI packing would write.
say "an FLI whose colours are not 6-bit is left as it was"
cp "$SAMPLES/hopper.fli" "$WORK/fine.fli" && chmod u+w "$WORK/fine.fli"
printf '\x11\xaf' | dd of="$WORK/fine.fli" bs=1 seek=4 conv=notrunc 2>/dev/null
cp "$WORK/fine.fli" "$WORK/fine.orig"
expect_status 1 "flic pack refuses it" "$FLIC" pack "$WORK/fine.fli"
check "  says why" grep -q 'not multiples of 4' "$WORK/err"
check "  the file is unchanged" cmp -s "$WORK/fine.fli" "$WORK/fine.orig"
check "  and no temporary file stays" [ "$(ls "$WORK" | grep -c fine)" = 2 ]

# A file whose packed form would be larger stays byte for byte as it was:
# hopper.fli has no ring frame, and its one frame is smaller than the
# packer's.
say "a file that packing would make larger is kept as it was"
check "hopper.fli: byte for byte the sample" cmp -s "$WORK/hopper.fli" "$SAMPLES/hopper.fli"

# The peers: FFmpeg gives pages and palettes exactly (an FLI's 6-bit ones,
# which it widens otherwise), and the ring frame after the last page as page
# 1; Pillow's index planes are compared (it lags partial palette changes by a
# page). FFmpeg decodes no frame of hopper.fli, which is kept as it was.
if command -v ffmpeg >/dev/null 2>&1; then
    say "FFmpeg decodes the packed files to the same pages, then page 1 again"
    for file in a.fli 2422.flc; do
        bits=0
        if [ "$(field "$WORK/$file" format)" = FLI ]; then bits=2; fi
        "$FLIC" framehash --palette-shift $bits "$WORK/$file" >"$WORK/pages"
        size=$(field "$WORK/$file" width)" "$(field "$WORK/$file" height)
        "$JSONPY" "$PEER" ffmpeg "$WORK/$file" $size $bits >"$WORK/peer"
        pages=$(wc -l <"$WORK/pages")
        check "$file: $pages pages" cmp -s <(head -n "$pages" "$WORK/peer") "$WORK/pages"
        check "$file: the ring frame shows page 1" \
            cmp -s <(tail -n +$((pages + 1)) "$WORK/peer" | cut -d' ' -f2-) <(head -1 "$WORK/pages" | cut -d' ' -f2-)
    done
else
    say "SKIP: no ffmpeg"
fi
if [ -n "$PY" ]; then
    say "Pillow decodes the packed files to the same index planes"
    for file in a.fli 2422.flc hopper.fli; do
        "$FLIC" framehash "$WORK/$file" | cut -d' ' -f1,2 >"$WORK/pages"
        size=$(field "$WORK/$file" width)" "$(field "$WORK/$file" height)
        "$PY" "$PEER" pillow "$WORK/$file" $size | cut -d' ' -f1,2 >"$WORK/peer"
        check "$file: $(wc -l <"$WORK/pages") pages" cmp -s "$WORK/peer" "$WORK/pages"
    done
else
    say "SKIP: no Python with Pillow"
fi

# Word deltas at odd columns and last-pixel words: FFmpeg at a width that
# is a multiple of 4 (it misplaces an odd row's last pixel), Pillow at an
# odd width.
say "the packed word deltas read the same in FFmpeg and Pillow"
for size in "324 100" "321 97"; do
    read -r w h <<<"$size"
    "$JSONPY" "$(dirname "$0")/dithered_flc.py" "$WORK/d$w.flc" "$w" "$h"
    "$FLIC" framehash "$WORK/d$w.flc" >"$WORK/before"
    "$FLIC" pack "$WORK/d$w.flc" 2>/dev/null
    "$FLIC" framehash "$WORK/d$w.flc" >"$WORK/after"
    check "${w}x$h: the same pages" cmp -s "$WORK/before" "$WORK/after"
    check "${w}x$h: word deltas" grep -q '"DELTA_FLC"' <("$FLIC" info --json --frames "$WORK/d$w.flc")
    if [ $((w % 4)) = 0 ] && command -v ffmpeg >/dev/null 2>&1; then
        "$JSONPY" "$PEER" ffmpeg "$WORK/d$w.flc" "$w" "$h" >"$WORK/peer"
        check "${w}x$h: FFmpeg gives the pages" cmp -s <(head -n "$(wc -l <"$WORK/after")" "$WORK/peer") "$WORK/after"
    fi
    if [ $((w % 2)) = 1 ] && [ -n "$PY" ]; then
        "$PY" "$PEER" pillow "$WORK/d$w.flc" "$w" "$h" | cut -d' ' -f1,2 >"$WORK/peer"
        check "${w}x$h: Pillow gives the index planes" cmp -s "$WORK/peer" <(cut -d' ' -f1,2 "$WORK/after")
    fi
done

say "the module's edits on a packed file give what they give on the unpacked one"
cp "$SAMPLES/2422.flc" "$WORK/plain.flc" && chmod u+w "$WORK/plain.flc"
cp "$WORK/2422.flc" "$WORK/packed.flc"
"$FLIC" export "$SAMPLES/2422.flc" "$WORK/exported" --pages 5 >/dev/null 2>&1
for f in plain packed; do
    "$FLIC" delete "$WORK/$f.flc" 3
    "$FLIC" replace "$WORK/$f.flc" 1 "$WORK/exported/page-0005.png" 2>/dev/null
    "$FLIC" insert "$WORK/$f.flc" 10 "$WORK/exported/page-0005.png" 2>/dev/null
    "$FLIC" append "$WORK/$f.flc" "$WORK/exported/page-0005.png" 2>/dev/null
    "$FLIC" framehash "$WORK/$f.flc" >"$WORK/$f.hashes"
done
check "delete, replace page 1, insert, append: the same pages" cmp -s "$WORK/plain.hashes" "$WORK/packed.hashes"
check "  and as many as there should be" [ "$(wc -l <"$WORK/packed.hashes")" = 28 ]

say "the packed file keeps its mode, a read-only one too"
if under_wine; then
    say "SKIP: Windows keeps access rules, not POSIX modes"
else
    for mode in 640 444; do
        cp "$SAMPLES/2422.flc" "$WORK/mode.flc" && chmod "$mode" "$WORK/mode.flc"
        check "$mode: packs" "$FLIC" pack "$WORK/mode.flc"
        check "  and stays $mode" [ "$(stat -c %a "$WORK/mode.flc")" = "$mode" ]
        rm -f "$WORK/mode.flc"
    done
    # Root writes any file: the read-only case as its owner, a user who may not.
    if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1 && command -v runuser >/dev/null &&
        runuser -u nobody -- test -x "$FLIC"; then
        mkdir "$WORK/own" && cp "$SAMPLES/2422.flc" "$WORK/own/mode.flc" && chmod 444 "$WORK/own/mode.flc"
        chmod 0755 "$WORK" && chown -R nobody "$WORK/own"
        check "444, as its owner nobody: packs" runuser -u nobody -- "$FLIC" pack "$WORK/own/mode.flc"
        check "  and stays 444" [ "$(stat -c %a "$WORK/own/mode.flc")" = 444 ]
    else
        say "SKIP: the read-only file as its owner needs root, the user nobody and runuser"
    fi
fi

finish
