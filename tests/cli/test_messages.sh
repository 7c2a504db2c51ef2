#!/usr/bin/env bash
# Bad invocations: each fails with the right exit code and a message that
# names the file, says what went wrong with the system's reason, and what to
# do; limits are found before any work (no output appears).
set -euo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"
HERE=$(cd "$(dirname "$0")" && pwd)

cd "$WORK"
"$FLIC" sample movie.flc --frames 3 --size 64x48 --quiet
make_png a.png 64x48
make_png small.png 32x24
mkdir dir
# 4000 frames, the most an FLC holds: a header and 4000 empty frames.
{
    printf '\200\372\0\0\022\257\240\017\2\0\2\0\10\0\3\0'
    head -c 64 /dev/zero
    printf '\200\0\0\0\220\0\0\0'
    head -c 40 /dev/zero
    for _ in $(seq 4000); do printf '\20\0\0\0\372\361\0\0\0\0\0\0\0\0\0\0'; done
} >full.flc
# A minimal FLI: a 128-byte header (size 144, type 0xAF11, 1 frame of 2x2,
# depth 8) and one empty frame.
{
    printf '\220\0\0\0\021\257\1\0\2\0\2\0\10\0\0\0\5\0'
    head -c 110 /dev/zero
    printf '\20\0\0\0\372\361\0\0'
    head -c 8 /dev/zero
} >old.fli
# A directory nobody may write to: read-only even for root.
ro=ro
mkdir "$ro"
readonly_reason="Permission denied"
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o ro,size=64k flic-read-only "$ro" 2>/dev/null; then
    trap 'umount "$WORK/ro" 2>/dev/null; rm -rf "$WORK"' EXIT
    # wine reports a read-only file system as access denied
    under_wine || readonly_reason="Read-only file system"
else
    chmod 555 "$ro"
fi
many=()
for i in $(seq 4001); do many+=(a.png); done
# 4001 inputs for convert: a numbered pattern of links to one PNG, and a GIF
# of 4001 one-pixel images.
mkdir many
"$JSONPY" - <<'PY'
import os, struct
for n in range(4001):
    os.link("a.png", "many/%04d.png" % n)
image = b"\x2c" + struct.pack("<4HB", 0, 0, 1, 1, 0) + b"\x02\x02\x44\x01\x00"
with open("many.gif", "wb") as f:
    f.write(b"GIF89a" + struct.pack("<2H3B", 1, 1, 0x80, 0, 0) + bytes(6) + image * 4001 + b"\x3b")
# An FLC of no pages: a header alone (size 128, 64x48, depth 8, speed 66).
header = bytearray(128)
struct.pack_into("<IHHHHHHI", header, 0, 128, 0xAF12, 0, 64, 48, 8, 0, 66)
open("empty.flc", "wb").write(header)
# A GIF with a screen and no image.
open("noimages.gif", "wb").write(b"GIF89a" + struct.pack("<2H3B", 4, 4, 0x80, 0, 0) + bytes(6) + b"\x3b")
# 807 bytes: a 256-colour table and one 1x1 image on a huge screen.
for side, name in ((20000, "huge.gif"), (46341, "huge2.gif")):
    with open(name, "wb") as f:
        f.write(b"GIF89a" + struct.pack("<2H3B", side, side, 0xF7, 0, 0) + bytes(768) + b"\x21\xf9\x04" + bytes(5) +
                b"\x2c" + struct.pack("<4HB", 0, 0, 1, 1, 0) + b"\x08\x04\x00\x01\x04\x04\x00\x3b")
PY

say "each bad invocation: exit code and message"
while IFS='|' read -r want what message args; do
    read -r -a argv <<<"$args"
    message=${message//@RO@/$readonly_reason}
    expect_status "$want" "$what" "$FLIC" "${argv[@]}"
    grep -qF -- "$message" "$WORK/err" || failed "$what: wanted \"$message\", got: $(head -c 300 "$WORK/err")"
done <<'TABLE'
1|info of a missing file|flic: nosuch.flc: cannot open it: No such file or directory (FLT_ERR_OPEN_READ)|info nosuch.flc
1|info of a directory|flic: dir: cannot read it: Is a directory|info dir
1|export of a missing file|nosuch.flc: cannot open it: No such file or directory|export nosuch.flc pages
1|append of a missing image|nosuch.png: cannot open it: No such file or directory|append movie.flc nosuch.png
1|create with a folder that holds no image|dir: holds no PNG or JPEG image|create new.flc dir
1|create in a missing directory|nodir/x.flc: cannot create a file in nodir: No such file or directory|create nodir/x.flc a.png
1|create in a read-only directory|ro/x.flc: cannot create a file in ro: @RO@|create ro/x.flc a.png
1|sample in a read-only directory|ro/s.flc: cannot create a file in ro: @RO@|sample ro/s.flc
1|gif into a missing directory|nodir/m.gif: cannot create a file in nodir: No such file or directory|gif movie.flc nodir/m.gif
1|stamp into a read-only directory|ro/s.png: cannot create a file in ro: @RO@|stamp movie.flc ro/s.png
1|export into a read-only directory|ro/pages: cannot make the directory: @RO@|export movie.flc ro/pages
1|append to an FLI|old.fli: is an FLI file, into which no page can be saved; convert it to FLC first (FLT_ERR_FORMAT)|append old.fli a.png
1|insert into an FLI|convert it to FLC first|insert old.fli 1 a.png
1|replace in an FLI|convert it to FLC first|replace old.fli 1 a.png
1|append to 4000 pages|full.flc: has 4000 pages, and an FLC file holds at most 4000|append full.flc a.png
1|insert into 4000 pages|an FLC file holds at most 4000|insert full.flc 2 a.png
2|sample of 4001 frames|--frames "4001" is too many: an FLC file holds at most 4000|sample s.flc --frames 4001
2|sample with frames that are no number|--frames must be a number, not "ten"|sample s.flc --frames ten
2|sample with a bad size|--size must be WxH, such as 320x200, not "100"|sample s.flc --size 100
2|a negative page range|--pages "-3": a range is A-B, A or A-|export movie.flc pages --pages -3
2|a page range that is no number|--pages must be a page number from 1 (or "last"), not "x"|export movie.flc pages --pages 5-x
2|a page that is no number|PAGE must be a page number from 1 (or "last"), not "two"|insert movie.flc two a.png
2|a bad delay|--delay must be a number, not "fast"|gif movie.flc m.gif --delay fast
2|a bad scale|--scale must be a number such as 0.5 or 2, not "-1"|sheet movie.flc s.png --scale -1
2|--stamp on another page|--stamp is for page 1 only|replace movie.flc 2 a.png --stamp
2|--stamp and --no-stamp|--stamp and --no-stamp exclude each other|replace movie.flc 1 a.png --stamp --no-stamp
1|create of images of two sizes|small.png: is 32x24, but the first image, a.png, is 64x48; give --resize to scale every image to 64x48|create new.flc a.png small.png
1|an existing output|a.png: exists already (use --force to overwrite)|stamp movie.flc a.png
2|create under a PNG name|x.png: create writes FLC files: give OUT a .flc name|create x.png a.png
2|sample under a GIF name|y.gif: sample writes FLC files: give OUT a .flc name|sample y.gif
2|sheet under an FLC name|y.flc: sheet writes PNG files: give OUT a .png name|sheet movie.flc y.flc
2|stamp under a GIF name|st.gif: stamp writes PNG files: give OUT a .png name|stamp movie.flc st.gif
2|gif under a PNG name|m.PNG: gif writes GIF files: give OUT a .gif name|gif movie.flc m.PNG
1|no page 9|movie.flc: no page 9: pages run from 1 to 3 (FLT_ERR_BAD_PAGE)|replace movie.flc 9 a.png
1|a missing palette image|nosuch.png: cannot open it: No such file or directory|create new.flc a.png --palette nosuch.png
1|convert of 4001 PNGs|many/%04d.png: has 4001 images, and an FLC file holds at most 4000 pages|convert many/%04d.png new.flc
1|convert of a GIF of 4001 images|many.gif: has 4001 images, and an FLC file holds at most 4000 pages|convert many.gif new.flc
2|a negative speed|--speed must be 0 or more, not "-5"|sample s.flc --speed -5
2|a value option given twice|--palette given twice|create new.flc a.png --palette per-page --palette a.png
1|gif into a directory, even forced|dir: cannot replace it: Is a directory|gif movie.flc dir --force
1|create into a directory, before any image is read|dir: cannot replace it: Is a directory|create dir a.png --force
1|export into a file|a.png: is a file: export writes its pages as PNGs into a directory|export movie.flc a.png
2|export into a new directory with a GIF's name|movie.gif: export writes PNG files into a directory, not a .gif file: give OUTDIR a directory's name|export movie.flc movie.gif
1|info of standard input|-: standard input is not read: give the file's name|info -
1|insert into a file without pages|empty.flc: no page 3: the file has no pages: a page goes in at 1 (or append one)|insert empty.flc 3 a.png
1|insert past the place after the last page|movie.flc: no page 9: a page goes in at 1 to 4 (4: after the last)|insert movie.flc 9 a.png
1|gif of a file without pages|flic: empty.flc: has no pages (FLT_ERR_BAD_PAGE)|gif empty.flc new.gif
1|convert of a file without pages to GIF|flic: empty.flc: has no pages|convert empty.flc new.gif
1|convert of a file without pages to FLC|flic: empty.flc: has no pages|convert empty.flc new.flc
1|convert of a file without pages to FLI|flic: empty.flc: has no pages|convert empty.flc new.fli
1|convert of a file without pages to PNGs|flic: empty.flc: has no pages|convert empty.flc new%04d.png
1|sheet of a file without pages|flic: empty.flc: has no pages|sheet empty.flc new.png
1|stamp of a file without pages|flic: empty.flc: has no pages|stamp empty.flc new.png
1|convert of a GIF without images|flic: noimages.gif: holds no image to make a page of|convert noimages.gif new.flc
1|convert of a 20000x20000 GIF screen|flic: huge.gif: has a screen of 20000x20000, more than the 67108864 pixels|convert huge.gif new.flc
1|convert of a 46341x46341 GIF screen|flic: huge2.gif: has a screen of 46341x46341, more than the 67108864 pixels|convert huge2.gif new.gif
1|convert of a 20000x20000 GIF screen to FLI|flic: huge.gif: is 20000x20000, larger than 320x200|convert huge.gif new.fli
TABLE

say "a file without pages: info says it has no stamp, nothing ends early"
"$FLIC" info empty.flc >"$WORK/out" 2>"$WORK/err" || failed "info of a file without pages: exit $?"
grep -q "^stamp: *none$" "$WORK/out" && ! grep -q "FLT_ERR_READ\\|ends early" "$WORK/out" "$WORK/err" &&
    pass "info: $(grep stamp "$WORK/out")" || failed "info of a file without pages: $(cat "$WORK/out" "$WORK/err")"

say "a huge GIF screen is refused before its memory is taken"
# (the sanitizers' and wine's own memory would be measured too)
if under_wine || sanitized; then
    say "SKIP: time and memory of the refusal under wine or the sanitizers"
else
    for gif in huge.gif huge2.gif; do
        [ "$(stat -c %s "$gif")" = 807 ] || failed "$gif is not of 807 bytes"
        "$JSONPY" - "$FLIC" convert "$gif" new.flc --force <<'PY' && pass "$gif refused in under 0.1 s and 16 MB" || failed "$gif: too slow or too large"
import resource, subprocess, sys, time
start = time.monotonic()
status = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
seconds = time.monotonic() - start
peak_kb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
print("    exit %d, %.3f s, %d KB" % (status, seconds, peak_kb))
sys.exit(0 if status == 1 and seconds < 0.1 and peak_kb < 16 * 1024 else 1)
PY
    done
fi

say "create of 4001 images is refused before any is read"
expect_status 2 "create of 4001 images" "$FLIC" create new.flc "${many[@]}"
grep -qF "4001 images given; an FLC file holds at most 4000 pages" "$WORK/err" && pass "the limit is said" ||
    failed "create 4001: $(cat "$WORK/err")"

say "memory running out names the file and the step"
if under_wine || sanitized; then
    say "SKIP: a memory limit under wine or the sanitizers"
else
    # 8000x8000: within the bounds, but its canvas alone takes 256 MB.
    "$JSONPY" -c 'import struct, sys; sys.stdout.buffer.write(b"GIF89a" + struct.pack("<2H3B", 8000, 8000, 0xF7, 0, 0) + bytes(768) + b"\x2c" + struct.pack("<4HB", 0, 0, 1, 1, 0) + b"\x08\x04\x00\x01\x04\x04\x00\x3b")' >big.gif
    expect_status 1 "convert under a 200 MB limit" bash -c 'ulimit -v 200000 && exec "$@"' - "$FLIC" convert big.gif new.flc
    grep -qx "flic: big.gif: out of memory while reading its images" "$WORK/err" && pass "$(cat "$WORK/err")" ||
        failed "out of memory: $(head -c 300 "$WORK/err")"
    rm -f big.gif
fi

say "nothing was written by any of them"
left=$(ls -A | grep -v -x -E 'movie.flc|a.png|small.png|dir|full.flc|old.fli|ro|many|many.gif|empty.flc|noimages.gif|huge2?.gif|out|err' || true)
[ -z "$left" ] && pass "no output and no temporary file" || failed "left behind: $left"
[ ! -e pages ] || failed "export made pages/"

say "--quiet: the long commands say nothing but failures"
mkdir quiet
cd quiet
mkdir rgb
"$JSONPY" "$HERE/rgb_frames.py" rgb 3 many
cp ../movie.flc .
mkdir pages
while IFS='|' read -r what args; do
    read -r -a argv <<<"$args"
    tool_has "${argv[0]}" || continue
    expect_status 0 "$what" "$FLIC" "${argv[@]}" --quiet
    [ ! -s "$WORK/err" ] || failed "$what --quiet: $(head -c 300 "$WORK/err")"
done <<'TABLE'
create with a palette per page|create per-page.flc rgb/0001.png rgb/0002.png rgb/0003.png --palette per-page
create with one quantised palette|create shared.flc rgb/0001.png rgb/0002.png rgb/0003.png
sample|sample s.flc --frames 5
export|export movie.flc pages --force
gif|gif movie.flc m.gif
sheet|sheet movie.flc s.png
pack|pack s.flc
framehash|framehash movie.flc
decode|decode movie.flc
check|check movie.flc
TABLE
[ ! -s "$WORK/out" ] && pass "check --quiet of a sound file prints nothing" || failed "check --quiet: $(cat "$WORK/out")"
cd ..

finish
