#!/usr/bin/env bash
# flic framehash and flic decode: every page of the four samples against the
# reference digests of two independent decoders.
set -euo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"

if ! have_samples || [ ! -d "$REFERENCE" ]; then
    say "SKIP: no samples or reference digests in '$SHARED'"
    exit 0
fi

say "framehash: page, index-plane digest and palette digest equal the reference"
# a.fli's palette is 6-bit (COLOR_64), which decoders widen differently:
# compare the reference's >>2 column with --palette-shift 2.
while read -r file shift column; do
    if [ "$shift" = - ]; then "$FLIC" framehash "$SAMPLES/$file"; else "$FLIC" framehash "$shift" "$SAMPLES/$file"; fi >"$WORK/hashes"
    cut -d' ' -f"1,2,$column" "$REFERENCE/$file.txt" >"$WORK/want"
    if cmp -s "$WORK/hashes" "$WORK/want"; then
        pass "$file: $(wc -l <"$WORK/want") pages"
    else
        failed "$file: first difference: $(diff "$WORK/want" "$WORK/hashes" | head -3 | tr '\n' ' ')"
    fi
done <<'TABLE'
2422.flc - 3
a.fli --palette-shift=2 4
hopper.fli - 3
hopper_palette_chunk_second.fli - 3
TABLE

say "framehash without a shift prints the 8-bit palette: a.fli differs from the >>2 column"
"$FLIC" framehash "$SAMPLES/a.fli" >"$WORK/all"
head -1 "$WORK/all" | cut -d' ' -f3 >"$WORK/plain"
head -1 "$REFERENCE/a.fli.txt" | cut -d' ' -f4 >"$WORK/shifted"
cmp -s "$WORK/plain" "$WORK/shifted" && failed "--palette-shift made no difference" || pass "8-bit palette digest differs"

say "framehash --module: the pages through the host and the module give the same lines"
for file in 2422.flc a.fli hopper.fli hopper_palette_chunk_second.fli; do
    "$FLIC" framehash "$SAMPLES/$file" >"$WORK/library"
    "$FLIC" framehash --module "$SAMPLES/$file" >"$WORK/module"
    cmp -s "$WORK/library" "$WORK/module" && pass "$file: same lines" ||
        failed "$file: $(diff "$WORK/module" "$WORK/library" | head -3 | tr '\n' ' ')"
done

say "framehash of a cut file: both paths print the same pages, then the same failure"
size=$(wc -c <"$SAMPLES/2422.flc")
for cut in 1000 $((size / 2)) $((size - 100)); do
    head -c "$cut" "$SAMPLES/2422.flc" >"$WORK/cut.flc"
    "$FLIC" framehash "$WORK/cut.flc" >"$WORK/library" 2>&1 && failed "cut at $cut: no failure"
    "$FLIC" framehash --module "$WORK/cut.flc" >"$WORK/module" 2>&1 && failed "cut at $cut: no failure"
    cmp -s "$WORK/library" "$WORK/module" && pass "cut at $cut: $(tail -1 "$WORK/library")" ||
        failed "cut at $cut: $(diff "$WORK/module" "$WORK/library" | tr '\n' ' ')"
done

say "framehash of the hostile samples: both paths print the same lines, the same failure, the same status"
same=0
[ -d "$SAMPLES/bad" ] || say "SKIP: no hostile samples in $SAMPLES/bad"
for file in "$SAMPLES"/bad/*.*; do
    [ -f "$file" ] || continue
    status=0; "$FLIC" framehash "$file" >"$WORK/library" 2>&1 || status=$?
    mstatus=0; "$FLIC" framehash --module "$file" >"$WORK/module" 2>&1 || mstatus=$?
    if [ "$status" = "$mstatus" ] && cmp -s "$WORK/library" "$WORK/module"; then
        same=$((same + 1))
    else
        failed "$(basename "$file"): status $status against $mstatus: $(diff "$WORK/module" "$WORK/library" | head -3 | tr '\n' ' ')"
    fi
done
[ "$same" -eq 0 ] || pass "$same hostile files: the same output"

say "decode: one summary line with pages, width and height"
while read -r file summary; do
    got=$("$FLIC" decode "$SAMPLES/$file")
    [ "$got" = "$summary" ] && pass "$file: $got" || failed "$file: '$got', wanted '$summary'"
done <<'TABLE'
2422.flc 27 pages, 320x200
a.fli 384 pages, 320x200
hopper.fli 1 page, 128x128
TABLE

finish
