#!/usr/bin/env bash
# flic sheet: the sheet's size follows its layout (cells 4 pixels apart, a
# 14-pixel number strip under each), every cell holds its page's RGB (scaled
# by nearest pixel) and the strip under it the page's number in the digit font.
set -euo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"
require_command sheet

require_samples
require_pillow
"$FLIC" export "$SAMPLES/2422.flc" "$WORK/pages" 2>/dev/null

say "2422.flc (27 pages of 320x200) as sheets"
# options | columns rows cell_width cell_height first_page pages checked
while IFS='|' read -r name options layout; do
    read -r -a argv <<<"$options"
    rm -f "$WORK/sheet.png"
    if ! "$FLIC" sheet "$SAMPLES/2422.flc" "$WORK/sheet.png" "${argv[@]}" 2>"$WORK/err"; then
        failed "$name: $(cat "$WORK/err")"
        continue
    fi
    check "$name: size, cells and numbers" "$PY" - "$WORK/sheet.png" "$WORK/pages" $layout <<'PYEOF'
import sys
from PIL import Image
sheet = Image.open(sys.argv[1]).convert("RGB")
pages = sys.argv[2]
columns, rows, cw, ch, first, count = map(int, sys.argv[3:9])
want = (4 + columns * (cw + 4), 4 + rows * (ch + 18))
assert sheet.size == want, (sheet.size, want)
# Bits of the 3x5 digits, drawn with 2x2 dots.
ink_bits = [12, 8, 11, 11, 9, 11, 12, 7, 13, 12]
for i in range(count):
    page = first + i
    x0, y0 = 4 + (i % columns) * (cw + 4), 4 + (i // columns) * (ch + 18)
    src = Image.open("%s/page-%04d.png" % (pages, page)).convert("RGB")
    cell = sheet.crop((x0, y0, x0 + cw, y0 + ch))
    for y in range(ch):
        for x in range(cw):
            s = src.getpixel((x * src.width // cw, y * src.height // ch))
            if cell.getpixel((x, y)) != s:
                sys.exit("page %d: cell pixel %d,%d is %s, page pixel %s" % (page, x, y, cell.getpixel((x, y)), s))
    strip = sheet.crop((x0, y0 + ch, x0 + cw, y0 + ch + 14))
    ink = sum(1 for p in strip.getdata() if p == (235, 235, 235))
    if ink != 4 * sum(ink_bits[int(d)] for d in str(page)):
        sys.exit("page %d: %d ink pixels under the cell" % (page, ink))
# Between and around the cells only the background.
assert sheet.getpixel((0, 0)) == sheet.getpixel((want[0] - 1, want[1] - 1)) == (40, 40, 44)
PYEOF
done <<'TABLE'
default: 8 columns, 1:1|                                     |8 4 320 200 1 27
pages 25-27, more columns than pages|--pages 25-27 --columns 5|3 1 320 200 25 3
half size, 4 columns, pages 2-9|--pages 2-9 --columns 4 --scale 0.5|4 2 160 100 2 8
twice the size, one page|--pages=27 --scale=2|1 1 640 400 27 1
odd scale to the last page|--pages 20- --scale 0.333 --columns 3|3 3 107 67 20 8
TABLE

say "usage errors, bad ranges and existing files"
while IFS='|' read -r status what args; do
    read -r -a argv <<<"$args"
    expect_status "$status" "$what" "$FLIC" sheet "$SAMPLES/2422.flc" "$WORK/bad.png" "${argv[@]}"
done <<'TABLE'
2|scale 0|--scale 0
2|scale above 16|--scale 16.5
2|scale that is no number|--scale big
2|scale with four decimals|--scale 0.1234
2|columns 0|--columns 0
2|backwards range|--pages 9-2
1|range past the last page|--pages 20-28
TABLE
grep -q "(FLT_ERR_BAD_PAGE)$" "$WORK/err" && pass "names FLT_ERR_BAD_PAGE" || failed "message: $(cat "$WORK/err")"
[ ! -e "$WORK/bad.png" ] && pass "nothing written on failure" || failed "a sheet was written"
expect_status 1 "too large a sheet" "$FLIC" sheet "$SAMPLES/a.fli" "$WORK/bad.png" --scale 4
expect_status 1 "an existing OUT.png" "$FLIC" sheet "$SAMPLES/2422.flc" "$WORK/sheet.png"
grep -q -- "--force" "$WORK/err" && pass "message mentions --force" || failed "message: $(cat "$WORK/err")"
expect_status 0 "with --force" "$FLIC" sheet "$SAMPLES/2422.flc" "$WORK/sheet.png" --pages 1 --force

finish
