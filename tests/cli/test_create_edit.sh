#!/usr/bin/env bash
# flic create, append, insert, replace and delete: PNGs made by Pillow go in,
# and after every step the pages exported again equal a model of the file.
set -euo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"
require_command create

if [ -z "$PY" ]; then
    say "SKIP: no Python with Pillow"
    exit 0
fi

# The images: indexed, RGB with few colours, RGB with many, grey, RGBA, one
# twice the size (2x2 blocks, so fitting it back is exact), one of another shape.
"$PY" - "$WORK" <<'PYEOF'
import random, sys
from PIL import Image
d = sys.argv[1]
rnd = random.Random(7)
W, H = 64, 40
def indexed(seed):
    r = random.Random(seed)
    im = Image.new("P", (W, H))
    im.putdata([r.randrange(256) for _ in range(W * H)])
    im.putpalette([r.randrange(256) for _ in range(768)])
    return im
indexed(1).save(d + "/indexed.png")
few = [(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)) for _ in range(200)]
im = Image.new("RGB", (W, H)); im.putdata([few[rnd.randrange(200)] for _ in range(W * H)]); im.save(d + "/few.png")
im = Image.new("RGB", (W, H)); im.putdata([(x * 4, y * 6, (x + y) * 2) for y in range(H) for x in range(W)]); im.save(d + "/many.png")
im = Image.new("L", (W, H)); im.putdata([(x * 3 + y) % 256 for y in range(H) for x in range(W)]); im.save(d + "/grey.png")
im = Image.new("RGBA", (W, H)); im.putdata([(200, 100, 50, 255) if (x + y) % 3 else (10, 20, 30, 255) for y in range(H) for x in range(W)]); im.save(d + "/rgba.png")
small = indexed(2)
small.save(d + "/small.png")
small.resize((2 * W, 2 * H), Image.NEAREST).save(d + "/big.png")
indexed(3).resize((W + 1, H)).save(d + "/odd.png")
PYEOF

# same_pages FILE PNG...: FILE's pages, exported, show exactly the colours of
# the PNGs, in order, and there are as many pages as PNGs.
same_pages() {
    local file=$1
    shift
    rm -rf "$WORK/pages"
    "$FLIC" export "$file" "$WORK/pages" 2>/dev/null || return 1
    "$PY" - "$WORK/pages" "$@" <<'PYEOF'
import os, sys
from PIL import Image
d, want = sys.argv[1], sys.argv[2:]
pages = sorted(n for n in os.listdir(d) if n.endswith(".png"))
if len(pages) != len(want):
    sys.exit("%d pages, model has %d" % (len(pages), len(want)))
for i, (page, source) in enumerate(zip(pages, want), 1):
    got = Image.open(os.path.join(d, page))
    if got.mode != "P":
        sys.exit("page %d is not indexed" % i)
    if got.convert("RGB").tobytes() != Image.open(source).convert("RGB").tobytes():
        sys.exit("page %d differs from %s" % (i, os.path.basename(source)))
PYEOF
}
frames_of() { "$FLIC" info --json "$1" | "$JSONPY" -c 'import json,sys; print(json.load(sys.stdin)["frames"])'; }
I=$WORK/indexed.png F=$WORK/few.png G=$WORK/grey.png S=$WORK/small.png A=$WORK/rgba.png
OUT=$WORK/movie.flc

say "create --palette per-page: indexed taken as is, few colours mapped exactly, many quantised"
expect_status 0 "create from indexed, RGB and grey PNGs" "$FLIC" create "$OUT" "$I" "$F" "$WORK/many.png" "$G" --palette per-page
grep -q "many.png: more than 256 colours, quantised" "$WORK/err" && pass "says the many-colour image was quantised" ||
    failed "no quantising note: $(cat "$WORK/err")"
"$FLIC" export "$OUT" "$WORK/first" 2>/dev/null
cp "$WORK/first/page-0003.png" "$WORK/quantised.png"
Q=$WORK/quantised.png
check "pages show the images (indexed, exact, grey)" same_pages "$OUT" "$I" "$F" "$Q" "$G"
check "page 1 keeps the indexed image's indices and palette" "$PY" -c '
import sys
from PIL import Image
a, b = Image.open(sys.argv[1]), Image.open(sys.argv[2])
assert a.tobytes() == b.tobytes() and a.getpalette()[:768] == b.getpalette()[:768]
' "$I" "$WORK/first/page-0001.png"
check "the quantised page is close to the source" "$PY" -c '
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGB").tobytes(); b = Image.open(sys.argv[2]).convert("RGB").tobytes()
err = sum(abs(x - y) for x, y in zip(a, b)) / len(a)
assert err < 6, err
' "$WORK/many.png" "$Q"
"$FLIC" info "$OUT" | grep -q "^stamp: *64x40" && pass "page 1 has a 64x40 stamp" || failed "no stamp"
expect_status 0 "create --dither" "$FLIC" create "$WORK/dither.flc" "$WORK/many.png" --dither --palette per-page
"$PY" -c 'import sys; from PIL import Image; Image.new("P", (1000, 5), 3).save(sys.argv[1])' "$WORK/thin.png"
expect_status 0 "create from a 1000 x 5 image" "$FLIC" create "$WORK/thin.flc" "$WORK/thin.png"
check "it holds one page and a 100 x 1 stamp" "$JSONPY" -c '
import json, subprocess, sys
i = json.loads(subprocess.check_output([sys.argv[1], "info", "--json", sys.argv[2]]))
sys.exit(0 if (i["frames"], i["stamp_width"], i["stamp_height"]) == (1, 100, 1) else str(i))' "$FLIC" "$WORK/thin.flc"

say "create: refusals before anything is written"
cp "$OUT" "$WORK/before.flc"
expect_status 1 "an existing OUT.flc without --force" "$FLIC" create "$OUT" "$I"
cmp -s "$OUT" "$WORK/before.flc" && pass "existing file unchanged" || failed "existing file changed"
expect_status 1 "images of different sizes" "$FLIC" create "$WORK/mixed.flc" "$I" "$WORK/odd.png"
grep -q "(FLT_ERR_SIZE)$" "$WORK/err" && pass "names FLT_ERR_SIZE" || failed "message: $(cat "$WORK/err")"
[ ! -e "$WORK/mixed.flc" ] && pass "no file written" || failed "a file was written"
printf 'not a png' >"$WORK/text.png"
expect_status 1 "an image that is not a PNG" "$FLIC" create "$WORK/text.flc" "$WORK/text.png"
expect_status 0 "--force overwrites, --no-stamp leaves the stamp out" "$FLIC" create "$OUT" "$I" "$A" --force --no-stamp
"$FLIC" info "$OUT" | grep -q "^stamp: *none" && pass "no stamp" || failed "a stamp was written"
check "the new file holds the two new pages (RGBA mapped)" same_pages "$OUT" "$I" "$A"
ls -A "$WORK" | grep -q '^\.movie' && failed "temporary files left behind" || pass "no temporary files left"

say "edits: after each, the pages equal the model"
expect_status 0 "append" "$FLIC" append "$OUT" "$F"
check "after append" same_pages "$OUT" "$I" "$A" "$F"
expect_status 0 "append of a twice-as-large image" "$FLIC" append "$OUT" "$WORK/big.png"
grep -q "big.png: 128x80 image resized to the file's 64x40" "$WORK/err" && pass "says it was resized" ||
    failed "no resize note: $(cat "$WORK/err")"
check "after append of a resized page" same_pages "$OUT" "$I" "$A" "$F" "$S"
expect_status 0 "insert before page 2" "$FLIC" insert "$OUT" 2 "$G"
check "after insert" same_pages "$OUT" "$I" "$G" "$A" "$F" "$S"
expect_status 0 "insert past the last page" "$FLIC" insert "$OUT" 6 "$Q"
check "after insert at the end" same_pages "$OUT" "$I" "$G" "$A" "$F" "$S" "$Q"
expect_status 0 "replace page 1 with a stamp" "$FLIC" replace "$OUT" 1 "$F" --stamp
check "after replace 1" same_pages "$OUT" "$F" "$G" "$A" "$F" "$S" "$Q"
"$FLIC" info "$OUT" | grep -q "^stamp: *64x40" && pass "page 1 has a stamp again" || failed "no stamp after replace --stamp"
expect_status 0 "replace the last page" "$FLIC" replace "$OUT" last "$I"
check "after replace last" same_pages "$OUT" "$F" "$G" "$A" "$F" "$S" "$I"
expect_status 0 "delete page 3" "$FLIC" delete "$OUT" 3
check "after delete 3" same_pages "$OUT" "$F" "$G" "$F" "$S" "$I"
expect_status 0 "delete the last page" "$FLIC" delete "$OUT" last
check "after delete last" same_pages "$OUT" "$F" "$G" "$F" "$S"
expect_status 0 "delete page 1" "$FLIC" delete "$OUT" 1
check "after delete 1" same_pages "$OUT" "$G" "$F" "$S"
[ "$(frames_of "$OUT")" = 3 ] && pass "3 frames left" || failed "frames: $(frames_of "$OUT")"

say "edits: refusals leave the file as it was"
cp "$OUT" "$WORK/before.flc"
while IFS='|' read -r what code args; do
    read -r -a argv <<<"$args"
    expect_status 1 "$what" "$FLIC" "${argv[@]}"
    grep -q "($code)$" "$WORK/err" && pass "names $code" || failed "$what: $(cat "$WORK/err")"
    cmp -s "$OUT" "$WORK/before.flc" || failed "$what changed the file"
done <<TABLE
delete a page past the last|FLT_ERR_BAD_PAGE|delete $OUT 9
replace a page past the last|FLT_ERR_BAD_PAGE|replace $OUT 4 $F
insert two past the last|FLT_ERR_BAD_PAGE|insert $OUT 5 $F
append an image that is not a PNG|FLT_ERR_OPEN_READ|append $OUT $WORK/text.png
append to a missing file|FLT_ERR_OPEN_READ|append $WORK/missing.flc $F
TABLE
[ ! -e "$WORK/missing.flc" ] && pass "no file made by an append to a missing one" || failed "append made a file"
if have_samples; then
    cp "$SAMPLES/a.fli" "$WORK/a.fli"
    expect_status 1 "append to an FLI file" "$FLIC" append "$WORK/a.fli" "$I"
    grep -q "(FLT_ERR_FORMAT)$" "$WORK/err" && pass "names FLT_ERR_FORMAT" || failed "message: $(cat "$WORK/err")"
    cmp -s "$WORK/a.fli" "$SAMPLES/a.fli" && pass "FLI file unchanged" || failed "FLI file changed"
fi

finish
