#!/usr/bin/env bash
# create, sample and convert write a packed file in one pass from the
# images; it must be byte for byte the file the module's frames give once
# packed (--no-pack, then flic pack): for sample output, RGB and indexed PNG
# sets, palettes that change from page to page and back for the ring frame,
# with and without a postage stamp, images scaled to page 1's size, a speed.
set -euo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"
HERE=$(dirname "$0")

# same_as_packed NAME ARGS...: the tool run with ARGS (OUT standing for the
# file written) and --no-pack, then packed, equals the tool run with ARGS;
# no temporary file is left.
same_as_packed() {
    local name=$1
    shift
    local module=("${@/#OUT/$WORK/module.flc}") packed=("${@/#OUT/$WORK/packed.flc}")
    rm -f "$WORK/module.flc" "$WORK/packed.flc"
    if ! "$FLIC" "${module[@]}" --no-pack 2>"$WORK/err" || ! "$FLIC" pack "$WORK/module.flc" 2>>"$WORK/err" ||
        ! "$FLIC" "${packed[@]}" 2>>"$WORK/err"; then
        failed "$name: $(head -c 300 "$WORK/err")"
        return
    fi
    check "$name: the packed file is the module's frames packed" cmp -s "$WORK/module.flc" "$WORK/packed.flc"
    [ -z "$(temps_in "$WORK")" ] || failed "$name: temporary files left: $(temps_in "$WORK")"
}

say "sample: packed in one pass as flic pack packs the module's frames"
while IFS='|' read -r name options; do
    read -r -a argv <<<"$options"
    same_as_packed "sample $name" sample OUT "${argv[@]}" --quiet
done <<'TABLE'
default|
one page|--frames 1
odd size, no stamp|--frames 7 --size 33x7 --no-stamp
a stamp of the whole page, a speed|--frames 5 --size 64x40 --fps 15
TABLE

if ! tool_has create; then
    finish
    exit 0
fi

say "create and convert from PNG images"
mkdir "$WORK/many" "$WORK/few" "$WORK/mixed" "$WORK/small"
"$JSONPY" "$HERE/rgb_frames.py" "$WORK/many" 6 many
"$JSONPY" "$HERE/rgb_frames.py" "$WORK/few" 6 few
# Indexed images with palettes of their own: per-page quantised pages, then
# pages in the sample's one palette, then per-page ones again, so palettes
# change on some pages only and the last page's differs from page 1's.
"$FLIC" create "$WORK/per-page.flc" "$WORK"/many/*.png --palette per-page --quiet 2>/dev/null
"$FLIC" export "$WORK/per-page.flc" "$WORK/pp" --quiet
"$FLIC" sample "$WORK/rings.flc" --frames 4 --size 160x120 --quiet
"$FLIC" export "$WORK/rings.flc" "$WORK/rings" --quiet
n=0
for f in "$WORK"/pp/page-000[1-3].png "$WORK"/rings/*.png "$WORK"/pp/page-000[4-6].png; do
    n=$((n + 1))
    cp "$f" "$WORK/mixed/$(printf %04d $n).png"
done
"$FLIC" sample "$WORK/small.flc" --frames 3 --size 80x60 --quiet
"$FLIC" export "$WORK/small.flc" "$WORK/small" --quiet
while IFS='|' read -r name options; do
    read -r -a argv <<<"$options"
    same_as_packed "create $name" create OUT "${argv[@]//@/$WORK}" --quiet
done <<'TABLE'
RGB, one quantised palette|@/many/0001.png @/many/0002.png @/many/0003.png @/many/0004.png @/many/0005.png @/many/0006.png
RGB, a palette for each page, no stamp|@/many/0001.png @/many/0002.png @/many/0003.png @/many/0004.png --palette per-page --no-stamp
RGB, few colours, exactly kept|@/few/0001.png @/few/0002.png @/few/0003.png --speed 40
indexed, palettes that change and come back|@/mixed/0001.png @/mixed/0002.png @/mixed/0003.png @/mixed/0004.png @/mixed/0005.png @/mixed/0006.png @/mixed/0007.png @/mixed/0008.png @/mixed/0009.png @/mixed/0010.png
indexed, one page|@/mixed/0005.png
indexed, other sizes scaled to page 1's|@/mixed/0004.png @/small/page-0001.png @/small/page-0002.png @/mixed/0005.png --resize
TABLE
same_as_packed "convert of a PNG pattern" convert "$WORK/mixed/%04d.png" OUT --fps 10

say "--no-pack: the module's own frames, as its new file and appends give them"
images=("$WORK"/mixed/000[3-6].png "$WORK"/small/page-0001.png)
"$FLIC" create "$WORK/whole.flc" "${images[@]}" --resize --no-pack --speed 70 --quiet
"$FLIC" create "$WORK/saved.flc" "${images[0]}" --no-pack --speed 70 --quiet
for image in "${images[@]:1}"; do "$FLIC" append "$WORK/saved.flc" "$image" --no-pack 2>/dev/null; done
check "create --no-pack: the module's new file and its appends" cmp -s "$WORK/saved.flc" "$WORK/whole.flc"
"$FLIC" convert "$WORK/mixed/%04d.png" "$WORK/converted.flc" --no-pack --speed 70 2>/dev/null
"$FLIC" create "$WORK/saved.flc" "$WORK"/mixed/0001.png --no-pack --speed 70 --force --quiet
for image in "$WORK"/mixed/00{02..10}.png; do "$FLIC" append "$WORK/saved.flc" "$image" --no-pack; done
check "convert --no-pack: the same" cmp -s "$WORK/saved.flc" "$WORK/converted.flc"

if have_samples; then
    say "create from the pages of every sample"
    for file in a.fli 2422.flc hopper.fli hopper_palette_chunk_second.fli; do
        rm -rf "$WORK/pages"
        "$FLIC" export "$SAMPLES/$file" "$WORK/pages" --quiet
        same_as_packed "create from $file's pages" create OUT "$WORK"/pages/*.png --quiet
        "$FLIC" framehash "$SAMPLES/$file" >"$WORK/want"
        "$FLIC" framehash "$WORK/packed.flc" >"$WORK/got"
        check "  $file: every page as the sample has it" cmp -s "$WORK/want" "$WORK/got"
    done
fi

finish
