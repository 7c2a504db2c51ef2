#!/usr/bin/env bash
# flic gif: Pillow decodes the GIF, frame by frame, to the RGB of the pages as
# flic export gives them (the module's palette, 6-bit FLI colours times 4);
# the GIF's own blocks carry the delay in 1/100 s, the loop and a local
# colour table exactly on the pages whose palette is not page 1's.
set -euo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"
require_command gif

require_samples
require_pillow

# blocks_of GIF: one line per frame, "delay_cs local_table(0/1)", after a
# first line "loop N" (or "loop none"), read from the GIF's blocks directly.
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
loop, delay, frames = "none", None, []
while data[pos] != 0x3B:
    if data[pos] == 0x21:
        label = data[pos + 1]
        chunks, pos = sub_blocks(pos + 2)
        if label == 0xF9:
            delay = chunks[0][1] | chunks[0][2] << 8
        elif label == 0xFF and chunks[0] == b"NETSCAPE2.0":
            loop = chunks[1][1] | chunks[1][2] << 8
    elif data[pos] == 0x2C:
        local = data[pos + 9] & 0x80
        pos += 10 + (3 << ((data[pos + 9] & 7) + 1) if local else 0)
        _, pos = sub_blocks(pos + 1)
        frames.append("%s %d" % (delay, 1 if local else 0))
        delay = None
    else:
        sys.exit("unexpected block 0x%02x at %d" % (data[pos], pos))
print("loop", loop)
print("\n".join(frames))
PYEOF
}

say "a.fli: 384 frames with the pages' colours"
"$FLIC" gif "$SAMPLES/a.fli" "$WORK/a.gif" 2>/dev/null
"$FLIC" export "$SAMPLES/a.fli" "$WORK/pages" 2>/dev/null
check "Pillow decodes every frame to its page's RGB, 70 ms each, looping for ever" \
    "$PY" - "$WORK/a.gif" "$WORK/pages" 384 70 <<'PYEOF'
import sys
from PIL import Image
gif, pages, count, duration = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
im = Image.open(gif)
assert im.n_frames == count, im.n_frames
assert im.info.get("loop") == 0, im.info
for i in range(count):
    im.seek(i)
    assert im.info["duration"] == duration, (i + 1, im.info["duration"])
    page = Image.open("%s/page-%04d.png" % (pages, i + 1)).convert("RGB")
    if im.convert("RGB").tobytes() != page.tobytes():
        sys.exit("frame %d differs from page %d" % (i + 1, i + 1))
PYEOF
# The colours as the module widens them: a.fli's 6-bit palette times 4, so
# every component is a multiple of 4 and at most 252.
check "the GIF's colours are the module's 6-bit palette times 4" "$PY" - "$WORK/a.gif" <<'PYEOF'
import sys
from PIL import Image
palette = Image.open(sys.argv[1]).getpalette()
assert all(c % 4 == 0 and c <= 252 for c in palette), "not 6-bit times 4"
assert max(palette) > 0
PYEOF
blocks_of "$WORK/a.gif" >"$WORK/blocks"
{
    echo "loop 0"
    # Page 275 changes two palette entries for that page only.
    for page in $(seq 1 384); do
        if [ "$page" = 275 ]; then echo "7 1"; else echo "7 0"; fi
    done
} >"$WORK/want"
cmp -s "$WORK/want" "$WORK/blocks" && pass "delay 7/100 s (71 ms) on every frame, loop 0, a local table on page 275 only" ||
    failed "GIF blocks: $(diff "$WORK/want" "$WORK/blocks" | head -4 | tr '\n' ' ')"

say "delays: the file's in ms rounded to 1/100 s, or --delay"
# options | first frame's delay in 1/100 s (2422.flc: 171 ms)
while IFS='|' read -r options want; do
    read -r -a argv <<<"$options"
    rm -f "$WORK/d.gif"
    "$FLIC" gif "$SAMPLES/2422.flc" "$WORK/d.gif" "${argv[@]}" 2>/dev/null
    got=$(blocks_of "$WORK/d.gif" | sed -n 2p)
    [ "$got" = "$want 0" ] && pass "2422.flc $options: $want" || failed "2422.flc $options: got '$got', wanted '$want 0'"
done <<'TABLE'
|17
--delay 64|6
--delay 65|7
--delay 0|0
TABLE
"$FLIC" export "$SAMPLES/2422.flc" "$WORK/pages2422" 2>/dev/null
check "2422.flc: every frame has its page's RGB" "$PY" - "$WORK/d.gif" "$WORK/pages2422" <<'PYEOF'
import sys
from PIL import Image
im = Image.open(sys.argv[1])
assert im.n_frames == 27, im.n_frames
for i in range(27):
    im.seek(i)
    page = Image.open("%s/page-%04d.png" % (sys.argv[2], i + 1)).convert("RGB")
    assert im.convert("RGB").tobytes() == page.tobytes(), "frame %d" % (i + 1)
PYEOF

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
