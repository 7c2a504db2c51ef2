#!/usr/bin/env bash
# Palettes of create and convert: RGB frames share one palette by default
# (exactly their colours when all of them fit 256, else one quantised for
# every frame); --palette per-page gives each page its own; --palette FILE
# maps every frame to a given image's palette. 24 RGB frames at --fps 15
# make a file that FFmpeg plays at 15 fps, far smaller than per-page
# unpacked frames, each pixel in its nearest colour of the palette, and the
# same file on one thread and on five.
set -euo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"
HERE=$(dirname "$0")

json() { "$FLIC" info --json "$1" | "$JSONPY" -c "import json,sys; print(json.load(sys.stdin)['$2'])"; }
palettes() { "$FLIC" framehash "$1" | cut -d' ' -f3 | sort -u | wc -l; }
# rgb_error A B MAX: the mean difference of RGB components between the
# first 24 frames of A and B as FFmpeg decodes them is at most MAX.
rgb_error() {
    "$JSONPY" - "$@" <<'PYEOF'
import subprocess, sys
def rgb(path):
    return subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-frames:v", "24", "-f", "rawvideo",
                           "-pix_fmt", "rgb24", "-"], check=True, capture_output=True).stdout
a, b = rgb(sys.argv[1]), rgb(sys.argv[2])
assert len(a) == len(b) == 24 * 160 * 120 * 3, (len(a), len(b))
error = sum(abs(x - y) for x, y in zip(a, b)) / len(a)
sys.exit(0 if error <= float(sys.argv[3]) else "mean error %.2f" % error)
PYEOF
}

# nearest_colors FRAMES FLC PALETTE.png: every pixel of the first 24 frames
# of FLC (as FFmpeg decodes them) has a colour of PALETTE.png's that is
# nearest (in RGB) to the pixel of FRAMES.
nearest_colors() {
    "$JSONPY" - "$@" <<'PYEOF'
import struct, subprocess, sys
def rgb(path):
    out = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-frames:v", "24", "-f", "rawvideo",
                          "-pix_fmt", "rgb24", "-"], check=True, capture_output=True).stdout
    return [out[i:i + 3] for i in range(0, len(out), 3)]
def plte(path):
    data, at = open(path, "rb").read(), 8
    while at < len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"PLTE":
            body = data[at + 8:at + 8 + size]
            return [body[i:i + 3] for i in range(0, size, 3)]
        at += size + 12
    sys.exit("no palette")
def d(a, b): return sum((x - y) ** 2 for x, y in zip(a, b))
source, pages, palette = rgb(sys.argv[1]), rgb(sys.argv[2]), set(plte(sys.argv[3]))
assert len(source) == len(pages) == 24 * 160 * 120
for s, p in set(zip(source, pages)):
    if p not in palette or d(s, p) > min(d(s, c) for c in palette):
        sys.exit("%s became %s, not its nearest colour" % (tuple(s), tuple(p)))
PYEOF
}

mkdir "$WORK/many" "$WORK/few"
"$JSONPY" "$HERE/rgb_frames.py" "$WORK/many" 24 many
"$JSONPY" "$HERE/rgb_frames.py" "$WORK/few" 24 few

say "24 RGB frames of thousands of colours"
check "create --fps 15" "$FLIC" create "$WORK/shared.flc" "$WORK"/many/*.png --fps 15 2>"$WORK/err"
check "  says it quantised them to one palette" grep -q 'quantised to one palette' "$WORK/err"
check "  every page has the same palette" [ "$(palettes "$WORK/shared.flc")" = 1 ]
"$FLIC" create "$WORK/per-page.flc" "$WORK"/many/*.png --no-pack --palette per-page 2>/dev/null
check "  --palette per-page: a palette for each page" [ "$(palettes "$WORK/per-page.flc")" = 24 ]
shared=$(stat -c %s "$WORK/shared.flc") perpage=$(stat -c %s "$WORK/per-page.flc")
check "  $shared bytes, at least 5x smaller than $perpage unpacked per-page" [ $((shared * 5)) -le "$perpage" ]
"$FLIC" convert "$WORK/many/%04d.png" "$WORK/converted.flc" --fps 15 2>/dev/null
check "  convert from the PNG pattern gives the same file" cmp -s "$WORK/converted.flc" "$WORK/shared.flc"
check "  --dither: one palette too" "$FLIC" create "$WORK/dither.flc" "$WORK"/many/*.png --dither 2>/dev/null
check "    every page has the same palette" [ "$(palettes "$WORK/dither.flc")" = 1 ]
if have_ffmpeg; then
    rate=$(ffprobe -v error -select_streams v -show_entries stream=r_frame_rate -of csv=p=0 "$WORK/shared.flc")
    check "  FFmpeg plays it at 15 fps ($rate)" "$JSONPY" -c "import sys; n, d = map(int, '$rate'.split('/')); sys.exit(abs(n / d - 15) > 0.1)"
    check "  the pages are close to the frames" rgb_error "$WORK/many/%04d.png" "$WORK/shared.flc" 4
    check "  and dithered ones too" rgb_error "$WORK/many/%04d.png" "$WORK/dither.flc" 6
    "$FLIC" export "$WORK/shared.flc" "$WORK/shared-page" --pages 1 --quiet
    check "  each pixel has its nearest colour of the palette" \
        nearest_colors "$WORK/many/%04d.png" "$WORK/shared.flc" "$WORK/shared-page/page-0001.png"
fi
# The images are counted and mapped on worker threads, in any order; the
# pages are written in order all the same.
for kind in many few; do
    FLIC_THREADS=1 "$FLIC" create "$WORK/one-$kind.flc" "$WORK"/$kind/*.png --quiet 2>/dev/null
    FLIC_THREADS=5 "$FLIC" create "$WORK/five-$kind.flc" "$WORK"/$kind/*.png --quiet 2>/dev/null
    check "  $kind colours: one thread and five make the same file" cmp -s "$WORK/one-$kind.flc" "$WORK/five-$kind.flc"
done
if have_ffmpeg; then
    ffmpeg -v error -i "$WORK/many/%04d.png" "$WORK/many.gif"
    FLIC_THREADS=1 "$FLIC" convert "$WORK/many.gif" "$WORK/one-gif.flc" --fps 15 2>/dev/null
    FLIC_THREADS=5 "$FLIC" convert "$WORK/many.gif" "$WORK/five-gif.flc" --fps 15 2>/dev/null
    check "  frames of a GIF, read in order: the same file on one thread and five" \
        cmp -s "$WORK/one-gif.flc" "$WORK/five-gif.flc"
fi

say "24 RGB frames of 200 colours together"
"$FLIC" create "$WORK/few.flc" "$WORK"/few/*.png 2>"$WORK/err"
check "  one palette" [ "$(palettes "$WORK/few.flc")" = 1 ]
check "  nothing quantised" [ "$(grep -c quantised "$WORK/err")" = 0 ]
if have_ffmpeg; then
    check "  every page is its frame exactly" rgb_error "$WORK/few/%04d.png" "$WORK/few.flc" 0
fi

say "--palette FILE.png: every frame in the palette of an indexed image"
"$FLIC" export "$WORK/few.flc" "$WORK/pal" --pages 1 >/dev/null 2>&1
"$FLIC" create "$WORK/given.flc" "$WORK"/many/*.png --palette "$WORK/pal/page-0001.png" 2>/dev/null
check "  every page has the palette of few.flc" \
    [ "$("$FLIC" framehash "$WORK/given.flc" | cut -d' ' -f3 | sort -u)" = "$("$FLIC" framehash "$WORK/few.flc" | cut -d' ' -f3 | sort -u)" ]
"$FLIC" create "$WORK/given-few.flc" "$WORK"/few/*.png --palette "$WORK/pal/page-0001.png" 2>/dev/null
check "  frames already in that palette keep their colours" cmp -s \
    <("$FLIC" framehash "$WORK/given-few.flc" | cut -d' ' -f1,3) <("$FLIC" framehash "$WORK/few.flc" | cut -d' ' -f1,3)
if have_ffmpeg; then
    check "    exactly" rgb_error "$WORK/few/%04d.png" "$WORK/given-few.flc" 0
fi
expect_status 1 "  a palette file that is not a PNG" "$FLIC" create "$WORK/bad.flc" "$WORK"/few/0001.png --palette "$WORK/err"
expect_status 2 "  --palette without a value" "$FLIC" create "$WORK/bad.flc" "$WORK"/few/0001.png --palette ""
check "  nothing written" [ ! -e "$WORK/bad.flc" ]

say "an indexed PNG with see-through entries (tRNS) gives the page its RGBA twin gives"
if [ -n "$PY" ]; then
    # Entries 0-63 run from see-through to opaque; the twin has each pixel's
    # entry colour with that entry's alpha.
    "$PY" - "$WORK/trns-indexed.png" "$WORK/trns-rgba.png" <<'PYEOF'
import sys
from PIL import Image
palette = [c for i in range(64) for c in (255 - 3 * i, 4 * i, 128)]
alpha = bytes(4 * i + 3 for i in range(64))
pixels = bytes((x // 5 + y) % 64 for y in range(48) for x in range(64))
im = Image.frombytes("P", (64, 48), pixels)
im.putpalette(palette)
im.save(sys.argv[1], transparency=alpha)
Image.open(sys.argv[1]).convert("RGBA").save(sys.argv[2])
PYEOF
    "$FLIC" create "$WORK/trns-indexed.flc" "$WORK/trns-indexed.png" --quiet
    "$FLIC" create "$WORK/trns-rgba.flc" "$WORK/trns-rgba.png" --quiet 2>/dev/null
    "$FLIC" sheet "$WORK/trns-indexed.flc" "$WORK/trns-indexed-sheet.png" --quiet
    "$FLIC" sheet "$WORK/trns-rgba.flc" "$WORK/trns-rgba-sheet.png" --quiet
    check "  the same colours on every pixel" cmp -s "$WORK/trns-indexed-sheet.png" "$WORK/trns-rgba-sheet.png"
    check "  the indexed one keeps its indices" [ "$("$FLIC" framehash "$WORK/trns-indexed.flc" | cut -d' ' -f2)" = \
        "$("$PY" -c 'import hashlib,sys; from PIL import Image; print(hashlib.sha256(Image.open(sys.argv[1]).tobytes()).hexdigest())' "$WORK/trns-indexed.png")" ]
else
    say "SKIP: no Python with Pillow"
fi

finish
