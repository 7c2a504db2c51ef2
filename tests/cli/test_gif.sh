#!/usr/bin/env bash
# flic gif: Pillow composites the GIF, frame by frame, to the RGB of the pages
# as flic export gives them (the module's palette, 6-bit FLI colours times 4),
# though each frame draws only the rectangle that changed; the GIF's own
# blocks carry the delay in 1/100 s (never below 2), the loop, a 1x1 frame for
# a page like the one before, and a local colour table only where a drawn
# colour is not the first page's.
set -euo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"
require_command gif

require_samples
require_pillow

# blocks_of GIF: one line per frame, "delay_cs local_table(0/1) WxH
# see-through(0/1)", after a first line "loop N" (or "loop none"), read from
# the GIF's blocks directly.
blocks_of() {
    "$PY" - "$1" <<'PYEOF'
import sys
data = open(sys.argv[1], "rb").read()
assert data[:6] == b"GIF89a", data[:6]
flags = data[10]
pos = 13 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)
def sub_blocks(pos):
    chunks = []
    while data[pos]:
        chunks.append(data[pos + 1:pos + 1 + data[pos]])
        pos += 1 + data[pos]
    return chunks, pos + 1
loop, delay, clear, frames = "none", None, None, []
while data[pos] != 0x3B:
    if data[pos] == 0x21:
        label = data[pos + 1]
        chunks, pos = sub_blocks(pos + 2)
        if label == 0xF9:
            delay = chunks[0][1] | chunks[0][2] << 8
            clear = chunks[0][0] & 1
        elif label == 0xFF and chunks[0] == b"NETSCAPE2.0":
            loop = chunks[1][1] | chunks[1][2] << 8
    elif data[pos] == 0x2C:
        local = data[pos + 9] & 0x80
        w, h = data[pos + 5] | data[pos + 6] << 8, data[pos + 7] | data[pos + 8] << 8
        pos += 10 + (3 << ((data[pos + 9] & 7) + 1) if local else 0)
        _, pos = sub_blocks(pos + 1)
        frames.append("%s %d %dx%d %s" % (delay, 1 if local else 0, w, h, clear))
        delay = clear = None
    else:
        sys.exit("unexpected block 0x%02x at %d" % (data[pos], pos))
print("loop", loop)
print("\n".join(frames))
PYEOF
}

# composites_to_pages GIF PAGES FIRST COUNT [MS]: Pillow composites the GIF
# to COUNT frames, frame i the RGB of PAGES/page-(FIRST+i).png, each shown
# for MS ms when given, looping for ever.
composites_to_pages() {
    "$PY" - "$@" <<'PYEOF'
import sys
from PIL import Image
im, pages, first, count = Image.open(sys.argv[1]), sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
duration = int(sys.argv[5]) if len(sys.argv) > 5 else None
assert im.n_frames == count, im.n_frames
assert im.info.get("loop") == 0, im.info
for i in range(count):
    im.seek(i)
    assert duration is None or im.info["duration"] == duration, (i + 1, im.info["duration"])
    page = Image.open("%s/page-%04d.png" % (pages, first + i)).convert("RGB")
    if im.convert("RGB").tobytes() != page.tobytes():
        sys.exit("frame %d differs from page %d" % (i + 1, first + i))
PYEOF
}

say "a.fli: 384 frames with the pages' colours"
"$FLIC" gif "$SAMPLES/a.fli" "$WORK/a.gif" 2>/dev/null
"$FLIC" export "$SAMPLES/a.fli" "$WORK/pages" 2>/dev/null
check "Pillow decodes every frame to its page's RGB, 70 ms each, looping for ever" \
    composites_to_pages "$WORK/a.gif" "$WORK/pages" 1 384 70
# The colours as the module widens them: a.fli's 6-bit palette times 4, so
# every component is a multiple of 4 and at most 252.
check "the GIF's colours are the module's 6-bit palette times 4" "$PY" - "$WORK/a.gif" <<'PYEOF'
import sys
from PIL import Image
palette = Image.open(sys.argv[1]).getpalette()
assert all(c % 4 == 0 and c <= 252 for c in palette), "not 6-bit times 4"
assert max(palette) > 0
PYEOF
blocks_of "$WORK/a.gif" >"$WORK/rects"
cut -d' ' -f1-2 "$WORK/rects" >"$WORK/blocks"
# Both ways of drawing a changed rectangle are taken somewhere, and every
# page like the one before is one see-through pixel.
seethrough=$(awk 'NR > 1 && $3 != "1x1" && $4 == 1' "$WORK/rects" | wc -l)
opaque=$(awk 'NR > 1 && $3 != "1x1" && $4 == 0' "$WORK/rects" | wc -l)
[ "$seethrough" -gt 0 ] && [ "$opaque" -gt 1 ] && pass "$seethrough see-through and $opaque opaque rectangles" ||
    failed "$seethrough see-through and $opaque opaque rectangles"
{
    echo "loop 0"
    # Page 275 changes two palette entries for that page only.
    for page in $(seq 1 384); do
        if [ "$page" = 275 ]; then echo "7 1"; else echo "7 0"; fi
    done
} >"$WORK/want"
cmp -s "$WORK/want" "$WORK/blocks" && pass "delay 7/100 s (71 ms) on every frame, loop 0, a local table on page 275 only" ||
    failed "GIF blocks: $(diff "$WORK/want" "$WORK/blocks" | head -4 | tr '\n' ' ')"
size=$(stat -c %s "$WORK/a.gif")
if have_ffmpeg; then
    ffmpeg -v error -i "$SAMPLES/a.fli" "$WORK/ffmpeg.gif"
    ffsize=$(stat -c %s "$WORK/ffmpeg.gif")
    [ "$size" -le "$ffsize" ] && pass "$size bytes, no more than FFmpeg's $ffsize" ||
        failed "$size bytes, more than FFmpeg's $ffsize"
fi

say "--pages A-B: the range alone, its first page drawn whole"
"$FLIC" gif "$SAMPLES/a.fli" "$WORK/part.gif" --pages 270-280 2>/dev/null
check "Pillow decodes pages 270 to 280, the first over its own palette" \
    composites_to_pages "$WORK/part.gif" "$WORK/pages" 270 11
check "  the first frame is the whole page" [ "$(blocks_of "$WORK/part.gif" | sed -n 2p | cut -d' ' -f3)" = 320x200 ]
expect_status 1 "--pages past the last page" "$FLIC" gif "$SAMPLES/a.fli" "$WORK/past.gif" --pages 380-390
grep -q "FLT_ERR_BAD_PAGE" "$WORK/err" && pass "  names FLT_ERR_BAD_PAGE" || failed "message: $(cat "$WORK/err")"
[ ! -e "$WORK/past.gif" ] && pass "  no GIF written" || failed "a GIF was written"
expect_status 2 "--pages that run backwards" "$FLIC" gif "$SAMPLES/a.fli" "$WORK/back.gif" --pages 9-3

say "delays: the file's in ms rounded to 1/100 s, or --delay"
# options | first frame's delay in 1/100 s (2422.flc: 171 ms)
while IFS='|' read -r options want; do
    read -r -a argv <<<"$options"
    rm -f "$WORK/d.gif"
    "$FLIC" gif "$SAMPLES/2422.flc" "$WORK/d.gif" "${argv[@]}" 2>/dev/null
    got=$(blocks_of "$WORK/d.gif" | sed -n 2p | cut -d' ' -f1-2)
    [ "$got" = "$want 0" ] && pass "2422.flc $options: $want" || failed "2422.flc $options: got '$got', wanted '$want 0'"
done <<'TABLE'
|17
--delay 64|6
--delay 65|7
--delay 14|2
--delay 0|2
TABLE
"$FLIC" export "$SAMPLES/2422.flc" "$WORK/pages2422" 2>/dev/null
check "2422.flc: every frame has its page's RGB" composites_to_pages "$WORK/d.gif" "$WORK/pages2422" 1 27

say "speed 0: 1/10 s a frame, said on stderr unless --delay or --quiet"
cp "$SAMPLES/2422.flc" "$WORK/still.flc"
printf '\0\0\0\0' | dd of="$WORK/still.flc" bs=1 seek=16 conv=notrunc status=none  # the FLC speed field
# options | first frame's delay | whether stderr mentions speed 0
while IFS='|' read -r options want noted; do
    read -r -a argv <<<"$options"
    rm -f "$WORK/s.gif"
    "$FLIC" gif "$WORK/still.flc" "$WORK/s.gif" "${argv[@]}" 2>"$WORK/err"
    got=$(blocks_of "$WORK/s.gif" | sed -n 2p | cut -d' ' -f1)
    said=$(grep -c "speed 0" "$WORK/err" || true)
    [ "$got $said" = "$want $noted" ] && pass "speed 0 $options: $want, note $noted" ||
        failed "speed 0 $options: delay $got, note $said; wanted $want, $noted"
done <<'TABLE'
|10|1
--quiet|10|0
--delay 50|5|0
TABLE

say "a fixture of palette changes, repeated pages and every index in use"
# 32x8 pages, so page 1 uses all 256 indices: 2 repeats it; 3 changes the
# colour of entry 5 only (one pixel changes, its index does not); 4 moves
# every index up by one over that palette; 5 returns to page 1's palette.
"$PY" - "$WORK/fx" <<'PYEOF'
import os, sys
from PIL import Image
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
base = [(i * 7 % 256, i * 13 % 256, 255 - i) for i in range(256)]
changed = list(base)
changed[5] = (1, 2, 3)
indices = list(range(256))
moved = [(i + 1) % 256 for i in indices]
pages = [(indices, base), (indices, base), (indices, changed), (moved, changed), (moved, base)]
for n, (pixels, palette) in enumerate(pages, 1):
    im = Image.new("P", (32, 8))
    im.putpalette([c for rgb in palette for c in rgb])
    im.putdata(pixels)
    im.save("%s/%d.png" % (out, n))
PYEOF
"$FLIC" create "$WORK/fx.flc" "$WORK"/fx/{1,2,3,4,5}.png --speed 100 --no-stamp 2>/dev/null
"$FLIC" export "$WORK/fx.flc" "$WORK/fxpages" 2>/dev/null
"$FLIC" gif "$WORK/fx.flc" "$WORK/fx.gif" 2>/dev/null
check "Pillow decodes every frame to its page's RGB" composites_to_pages "$WORK/fx.gif" "$WORK/fxpages" 1 5
blocks_of "$WORK/fx.gif" | sed 1d | cut -d' ' -f2- >"$WORK/blocks"
# local table | rectangle | see-through: page 2 is one see-through pixel;
# page 3 the one pixel of entry 5, in its palette; page 4 every pixel, opaque
# (no index is free), in that palette; page 5 the one pixel of entry 5, back
# in page 1's colours, so in the global table.
printf '%s\n' "0 32x8 0" "0 1x1 1" "1 1x1 0" "1 32x8 0" "0 1x1 0" >"$WORK/want"
cmp -s "$WORK/want" "$WORK/blocks" && pass "frames: $(tr '\n' ',' <"$WORK/blocks")" ||
    failed "frames: $(tr '\n' ',' <"$WORK/blocks"), wanted $(tr '\n' ',' <"$WORK/want")"

say "failures leave nothing behind; no overwrite without --force"
expect_status 1 "an existing OUT.gif" "$FLIC" gif "$SAMPLES/2422.flc" "$WORK/d.gif"
grep -q -- "--force" "$WORK/err" && pass "message mentions --force" || failed "message: $(cat "$WORK/err")"
printf 'not a flic file at all, but long enough to have a header of 128 bytes ..................................................\n' >"$WORK/junk.flc"
expect_status 1 "a file that is no FLIC" "$FLIC" gif "$WORK/junk.flc" "$WORK/junk.gif"
grep -q "(FLT_ERR_" "$WORK/err" && pass "names the FLT_ERR_ code" || failed "message: $(cat "$WORK/err")"
[ ! -e "$WORK/junk.gif" ] && pass "no GIF written" || failed "a GIF was written"
ls -A "$WORK" | grep -q '^\..*\.flic-' && failed "a temporary file was left" || pass "no temporary file left"
expect_status 2 "--delay that is no number" "$FLIC" gif "$SAMPLES/2422.flc" "$WORK/x.gif" --delay fast

finish
