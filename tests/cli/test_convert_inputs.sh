#!/usr/bin/env bash
# The inputs people have and convert's options: a folder of images in the
# order of their names, JPEG, animated WebP in and out (lossless: pages
# come back exactly), --pages, --resize, --loop and --quiet, a numbered
# PNG output whose folder is made; each image file opened at most twice
# (once when indexed). Pillow is the oracle where it reads the format.
set -euo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"
require_command convert
cd "$WORK"

json() { "$FLIC" info --json "$1" | "$JSONPY" -c "import json,sys; print(json.load(sys.stdin)['$2'])"; }
hashes() { "$FLIC" framehash "$1" | cut -d' ' -f2-; }

"$FLIC" sample s.flc --frames 6 --size 64x48 --speed 40 --quiet
"$FLIC" export s.flc pages --quiet

# A build without libjpeg and libwebp (flic.exe without their sources)
# says so, and the rest of JPEG and WebP is left out.
FORMATS=1
printf '\xff\xd8\xff\xe0' >probe.jpg
"$FLIC" convert probe.jpg probe.flc 2>err || true
if grep -q 'is not built into this flic' err; then
    FORMATS=
    say "JPEG and WebP are not built in, and say so"
    check "a JPEG" grep -q 'JPEG is not built into this flic' err
    expect_status 1 "WebP output" "$FLIC" convert s.flc x.webp
    check "  says WebP is not built in" grep -q 'WebP is not built into this flic' err
else
    check "a broken JPEG is an error of the JPEG reader" grep -q 'probe.jpg: cannot read the JPEG image' err
fi

say "a folder of images, in the order of their names"
mkdir shots
for n in 1 2 3 4 5 6; do
    name=$n.png
    [ "$n" = 3 ] && name=10.png  # after 2.png, though "10" < "2" byte by byte
    [ "$n" = 4 ] && name=11.png
    [ "$n" = 5 ] && name=12.png
    [ "$n" = 6 ] && name=20.png
    cp "pages/page-000$n.png" "shots/$name"
done
touch shots/notes.txt shots/.hidden.png
check "create from the folder: the pages in order" cmp -s <("$FLIC" create d.flc shots --quiet && hashes d.flc) <(hashes s.flc)
check "convert from the folder: the same" cmp -s <("$FLIC" convert shots d2.flc --quiet && hashes d2.flc) <(hashes s.flc)
check "  at 100 ms (images have no timing)" [ "$(json d2.flc delay_ms)" = 100 ]

say "convert's options on a FLIC file"
"$FLIC" convert s.flc part.flc --pages 2-4 --quiet
check "--pages 2-4: those pages" cmp -s <(hashes part.flc) <(hashes s.flc | sed -n 2,4p)
check "  and the file's speed" [ "$(json part.flc delay_ms)" = 40 ]
"$FLIC" convert s.flc tail.gif --pages 5-last --quiet
"$FLIC" convert s.flc small.flc --resize 32x24 --quiet
check "--resize 32x24: the size" [ "$(json small.flc width)x$(json small.flc height)" = 32x24 ]
"$FLIC" convert s.flc small2.flc --size 32x24 --quiet
check "--size is --resize" cmp -s <(hashes small.flc) <(hashes small2.flc)
expect_status 2 "--loop to an FLC" "$FLIC" convert s.flc x.flc --loop 2
expect_status 2 "--resize that is no size" "$FLIC" convert s.flc x.flc --resize 32by24
check "  and nothing written" [ ! -e x.flc ]
"$FLIC" convert s.flc new/deeper/%04d.png --quiet
check "a PNG pattern in a missing folder: the folder made, 6 pages" [ "$(ls new/deeper | wc -l)" = 6 ]
check "  each page as it was" cmp -s <("$FLIC" convert 'new/deeper/%04d.png' back.flc --quiet && hashes back.flc) <(hashes s.flc)
"$FLIC" export small.flc smallpages --quiet
mkdir sizes && cp pages/page-0001.png sizes/a.png && cp smallpages/page-0001.png sizes/b.png
expect_status 1 "images of two sizes to a PNG pattern in a missing folder" "$FLIC" convert sizes 'made/x/%04d.png'
check "  says to give --resize" grep -q 'give --resize to scale every image to 64x48' err
check "  and leaves no folder" [ ! -e made ]
check "  with --resize 64x48 both are scaled" "$FLIC" convert sizes 'made/x/%04d.png' --resize 64x48 --quiet
check "  into the folder made" [ -f made/x/0002.png ]
"$FLIC" convert s.flc quiet.gif --quiet --speed 0 2>err || true
check "--quiet: nothing on stderr" [ ! -s err ]

if [ -n "$PY" ]; then
    say "Pillow as the oracle"
    check "--pages 5-last: Pillow reads 2 frames" "$PY" -c "
from PIL import Image
assert Image.open('tail.gif').n_frames == 2"
    check "--resize: each page the nearest pixel at each centre, as Pillow's NEAREST" "$PY" -c "
from PIL import Image
for n in range(1, 7):
    want = Image.open('pages/page-%04d.png' % n).resize((32, 24), Image.NEAREST)
    got = Image.open('smallpages/page-%04d.png' % n)
    assert list(want.getdata()) == list(got.getdata()), n"
    for case in "gif 1 none" "gif 3 2" "gif 0 0" "webp 3 3" "webp 0 0"; do
        set -- $case
        [ "$1" = webp ] && [ -z "$FORMATS" ] && continue
        "$FLIC" convert s.flc "loop$2.$1" --loop "$2" --quiet
        check "--loop $2 to $1: Pillow's loop is $3" "$PY" -c "
from PIL import Image
im = Image.open('loop$2.$1')
assert str(im.info.get('loop', 'none')) == '$3', im.info"
    done

fi
if [ -n "$PY" ] && [ -n "$FORMATS" ]; then
    say "JPEG"
    "$PY" -c "
from PIL import Image
im = Image.open('pages/page-0001.png').convert('L')
im.save('grey.jpg', quality=90)
Image.open('pages/page-0002.png').convert('RGB').save('colour.jpg', quality=95)"
    "$FLIC" convert grey.jpg grey.flc --quiet
    "$FLIC" export grey.flc greypages --quiet
    check "a grey JPEG: its pixels exactly as Pillow decodes them" "$PY" -c "
from PIL import Image
want = Image.open('grey.jpg').convert('RGB')
got = Image.open('greypages/page-0001.png').convert('RGB')
assert list(want.getdata()) == list(got.getdata())"
    mkdir mixed && cp pages/page-0001.png mixed/a.png && cp colour.jpg mixed/b.jpg
    check "create of a PNG and a JPEG" "$FLIC" create mixed.flc mixed --quiet
    check "  2 pages" [ "$(json mixed.flc frames)" = 2 ]

    say "WebP: lossless, so the pages come back exactly"
    "$FLIC" convert s.flc s.webp --quiet
    check "Pillow reads every page's colours and delay" "$PY" -c "
from PIL import Image
im = Image.open('s.webp')
assert im.n_frames == 6, im.n_frames
for n in range(6):
    im.seek(n)
    want = Image.open('pages/page-%04d.png' % (n + 1)).convert('RGB')
    assert list(im.convert('RGB').getdata()) == list(want.getdata()), n
    assert im.info['duration'] == 40, im.info"
    "$FLIC" convert s.webp s-back.flc --palette per-page --quiet
    "$FLIC" export s-back.flc backpages --quiet
    check "WebP -> FLC: the same colours on every page, the same delay" "$PY" -c "
from PIL import Image
for n in range(1, 7):
    want = Image.open('pages/page-%04d.png' % n).convert('RGB')
    got = Image.open('backpages/page-%04d.png' % n).convert('RGB')
    assert list(want.getdata()) == list(got.getdata()), n"
    check "  delay 40 ms" [ "$(json s-back.flc delay_ms)" = 40 ]
    "$PY" -c "
from PIL import Image
frames = [Image.open('pages/page-%04d.png' % n).convert('RGB') for n in range(1, 4)]
frames[0].save('pil.webp', save_all=True, append_images=frames[1:], duration=[100, 200, 100], lossless=True)"
    "$FLIC" convert pil.webp pil.flc 2>err
    check "Pillow's WebP of 3 frames: 3 pages" [ "$(json pil.flc frames)" = 3 ]
    check "  delays that differ are said" grep -q "delays differ (100 to 200 ms)" err
    "$FLIC" convert pil.webp pil2.flc --quiet 2>err
    check "  not with --quiet" [ ! -s err ]
fi

if command -v strace >/dev/null 2>&1 && ! under_wine && ! sanitized; then
    say "each image file opened at most twice, once when all are indexed"
    opens() {  # the most times any file of folder $1 was opened, running the rest
        local folder=$1
        shift
        strace -f -qq -e trace=openat,open -o trace "$@" >/dev/null 2>&1
        grep -o "\"[^\"]*$folder/[^\"]*\"" trace | sort | uniq -c | sort -rn | head -1 | awk '{print $1}'
    }
    mkdir rgb && "$JSONPY" "$(dirname "$0")/rgb_frames.py" rgb 5 few
    check "create of indexed PNGs: once each" [ "$(opens shots "$FLIC" create o1.flc shots --quiet)" = 1 ]
    check "create of RGB PNGs: twice each" [ "$(opens rgb "$FLIC" create o2.flc rgb --quiet)" = 2 ]
    check "convert of an RGB pattern: twice each" [ "$(opens rgb "$FLIC" convert 'rgb/%04d.png' o3.flc --quiet)" = 2 ]
fi

finish
