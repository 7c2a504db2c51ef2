#!/usr/bin/env bash
# The examples: flic_write makes its three-page animation (five frames of
# 100 ms, the last page held for three), and flic_read describes it and
# writes its pages as PPM images of the right size and colours.
# Usage: test_examples.sh FLIC_READ FLIC_WRITE FLIC
#   the programs may be .exe files: they then run under wine.
set -euo pipefail
READER=${1:?usage: test_examples.sh FLIC_READ FLIC_WRITE FLIC}
WRITER=${2:?}
FLIC=${3:?}
source "$(dirname "$0")/../install/install_lib.bash"
export WINEDEBUG=-all
cd "$WORK"

run "$WRITER" square.flc && pass "flic_write: square.flc" || failed "flic_write failed"
line=$(run "$READER" square.flc page1.ppm)
[ "$line" = "64x64, 5 pages, 100 ms" ] && pass "flic_read: $line" || failed "flic_read says: $line"
[ "$(run "$FLIC" framehash square.flc | cut -d' ' -f2 | uniq | wc -l)" = 3 ] &&
    pass "pages 3 to 5 are one page" || failed "pages: $(run "$FLIC" framehash square.flc)"
run "$READER" square.flc page5.ppm 5 >/dev/null
# 64x64 RGB after the 13-byte header: the square (200, 200, 255) at 40..55.
python3 - page1.ppm page5.ppm <<'PY' && pass "the pages as PPM images" || failed "PPM pages"
import sys
for name, at in zip(sys.argv[1:], (8, 40)):
    data = open(name, "rb").read()
    assert data.startswith(b"P6 64 64 255\n") and len(data) == 13 + 64 * 64 * 3, name
    pixel = lambda x, y: tuple(data[13 + 3 * (64 * y + x):16 + 3 * (64 * y + x)])
    assert pixel(at, at) == (200, 200, 255) and pixel(at - 1, at) == (16, 16, 255), (name, pixel(at, at))
PY
run "$READER" square.flc none.ppm 6 2>"$WORK/err" >/dev/null && failed "page 6 read" ||
    { grep -q "no such page" "$WORK/err" && pass "page 6: $(tr -d '\r' <"$WORK/err")" || failed "page 6: $(cat "$WORK/err")"; }
finish
