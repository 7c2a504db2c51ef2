#!/usr/bin/env bash
# flic export and flic stamp: PNGs that an independent reader (Pillow) reads
# back to the pages' indices and palettes.
set -euo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"
require_command export

require_samples
require_pillow

# digests_of DIR: "N sha256(indices) sha256(palette)" per page PNG, read by Pillow.
digests_of() {
    "$PY" - "$1" <<'PYEOF'
import hashlib, os, re, sys
from PIL import Image
d = sys.argv[1]
for name in sorted(os.listdir(d)):
    m = re.fullmatch(r"page-(\d{4})\.png", name)
    if not m:
        continue
    im = Image.open(os.path.join(d, name))
    assert im.mode == "P", (name, im.mode)
    palette = bytes(im.getpalette()[:768])
    assert len(palette) == 768, (name, len(palette))
    print(int(m.group(1)), hashlib.sha256(im.tobytes()).hexdigest(), hashlib.sha256(palette).hexdigest())
PYEOF
}

say "export: every page of every sample and of 400 generated frames as an indexed PNG with the page's 256 colours"
"$FLIC" sample "$WORK/many.flc" --frames 400 --quiet
for f in "$SAMPLES"/*.fl[ic] "$WORK/many.flc"; do
    name=$(basename "$f")
    rm -rf "$WORK/all"
    "$FLIC" export "$f" "$WORK/all" --quiet
    "$FLIC" framehash "$f" >"$WORK/want"
    digests_of "$WORK/all" >"$WORK/got"
    cmp -s "$WORK/want" "$WORK/got" && pass "$name: $(wc -l <"$WORK/got") PNGs read back to the pages" ||
        failed "$name: PNGs differ: $(diff "$WORK/want" "$WORK/got" | head -3 | tr '\n' ' ')"
done

say "export --pages: only the range, pages numbered as in the file"
"$FLIC" export "$SAMPLES/a.fli" "$WORK/range" --pages 274-276
ls "$WORK/range" >"$WORK/names"
printf 'page-0274.png\npage-0275.png\npage-0276.png\n' | cmp -s - "$WORK/names" && pass "pages 274-276 written" ||
    failed "files: $(tr '\n' ' ' <"$WORK/names")"
# Page 275 changes two palette entries for that page only.
"$FLIC" framehash "$SAMPLES/a.fli" | sed -n '274,276p' >"$WORK/want"
digests_of "$WORK/range" >"$WORK/got"
cmp -s "$WORK/want" "$WORK/got" && pass "a.fli 274-276 read back, palettes included" ||
    failed "range PNGs differ: $(diff "$WORK/want" "$WORK/got" | head -3 | tr '\n' ' ')"

say "export refuses to overwrite page files without --force, and past-the-end ranges"
expect_status 1 "existing page files" "$FLIC" export "$SAMPLES/a.fli" "$WORK/range" --pages 275
grep -q -- "--force" "$WORK/err" && pass "message mentions --force" || failed "message: $(cat "$WORK/err")"
expect_status 0 "with --force" "$FLIC" export "$SAMPLES/a.fli" "$WORK/range" --pages 275 --force
expect_status 1 "range past the last page" "$FLIC" export "$SAMPLES/2422.flc" "$WORK/past" --pages 20-28
grep -q "(FLT_ERR_BAD_PAGE)$" "$WORK/err" && pass "names FLT_ERR_BAD_PAGE" || failed "message: $(cat "$WORK/err")"
[ ! -e "$WORK/past" ] && pass "nothing written for a bad range, OUTDIR removed" || failed "$WORK/past left for a bad range"

say "a failed export removes the directories it made, and only those"
head -c 7000 "$SAMPLES/2422.flc" >"$WORK/cut.flc"
expect_status 1 "a file cut short, into a new nested OUTDIR" "$FLIC" export "$WORK/cut.flc" "$WORK/new/nested/pages"
[ ! -e "$WORK/new" ] && pass "new/nested/pages removed" || failed "left: $(find "$WORK/new")"
mkdir "$WORK/kept"
expect_status 1 "a file cut short, into an existing OUTDIR" "$FLIC" export "$WORK/cut.flc" "$WORK/kept"
[ -d "$WORK/kept" ] && [ -z "$(ls -A "$WORK/kept")" ] && pass "the existing OUTDIR stays, empty" ||
    failed "kept/: $(ls -A "$WORK/kept" 2>&1)"

say "stamp: 2422.flc's 100x63 stamp in the six-cube palette"
"$FLIC" stamp "$SAMPLES/2422.flc" "$WORK/stamp.png"
check "stamp PNG is 100x63, indices below 216, six-cube colours" "$PY" - "$WORK/stamp.png" <<'PYEOF'
import sys
from PIL import Image
im = Image.open(sys.argv[1])
assert im.mode == "P" and im.size == (100, 63), (im.mode, im.size)
assert max(im.tobytes()) < 216
levels = [256 * k // 6 for k in range(6)]
want = [c for r in levels for g in levels for b in levels for c in (r, g, b)]
assert im.getpalette()[:648] == want
PYEOF
expect_status 1 "a file without a stamp" "$FLIC" stamp "$SAMPLES/a.fli" "$WORK/none.png"
grep -q "(FLT_ERR_NO_STAMP)$" "$WORK/err" && pass "names FLT_ERR_NO_STAMP" || failed "message: $(cat "$WORK/err")"
[ ! -e "$WORK/none.png" ] && pass "no PNG written" || failed "a PNG was written"
expect_status 1 "an existing OUT.png without --force" "$FLIC" stamp "$SAMPLES/2422.flc" "$WORK/stamp.png"

finish
