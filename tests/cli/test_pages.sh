#!/usr/bin/env bash
# The --pages grammar in every command that takes pages: page numbers and
# "last" alone, as either end of a range and open-ended, and the ranges a
# file cannot give, against the 27 pages of 2422.flc.
set -euo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"
require_samples
require_command export
IN="$SAMPLES/2422.flc"

# The pages a range gives, as "FIRST LAST", or the exit status it fails with.
# The sheet is 4 + C * (cell + 4) wide for C = min(8, pages) columns and
# 4 + R * (cell + 18) high for R rows: with cells of 32x20 (--scale 0.1)
# its size tells the count; export's file names tell the pages themselves.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $3*256+$4 "x" $7*256+$8}'; }
sheet_size() {  # PAGES
    local n=$1 c r
    c=$((n < 8 ? n : 8))
    r=$(((n + 7) / 8))
    echo "$((4 + c * 36))x$((4 + r * 38))"
}
have_gif=0
tool_has gif && tool_has convert && have_gif=1
run=0
while IFS='|' read -r range want; do
    run=$((run + 1))
    out="$WORK/r$run"
    mkdir -p "$out"
    if [[ $want != *" "* ]]; then
        expect_status "$want" "export --pages $range fails" "$FLIC" export "$IN" "$out/pages" --pages "$range" --quiet
        [ ! -e "$out/pages" ] || failed "export --pages $range left $out/pages"
        expect_status "$want" "sheet --pages $range fails" "$FLIC" sheet "$IN" "$out/s.png" --pages "$range" --quiet
        if [ "$have_gif" = 1 ]; then
            expect_status "$want" "gif --pages $range fails" "$FLIC" gif "$IN" "$out/a.gif" --pages "$range" --quiet
        fi
        continue
    fi
    read -r first last <<<"$want"
    count=$((last - first + 1))
    expect_status 0 "export --pages $range" "$FLIC" export "$IN" "$out/pages" --pages "$range" --quiet
    expected=$(for ((p = first; p <= last; ++p)); do printf 'page-%04d.png\n' "$p"; done)
    got=$(ls "$out/pages" 2>/dev/null || true)
    [ "$got" = "$expected" ] && pass "export --pages $range writes pages $first to $last" ||
        failed "export --pages $range wrote: $(echo $got | head -c 200)"
    expect_status 0 "sheet --pages $range" "$FLIC" sheet "$IN" "$out/s.png" --pages "$range" --scale 0.1 --quiet
    size=$(png_size "$out/s.png")
    [ "$size" = "$(sheet_size "$count")" ] && pass "sheet --pages $range draws $count cells" ||
        failed "sheet --pages $range is $size, wanted $(sheet_size "$count")"
    if [ "$have_gif" = 1 ]; then
        expect_status 0 "gif --pages $range" "$FLIC" gif "$IN" "$out/a.gif" --pages "$range" --quiet
        expect_status 0 "gif --pages $range read back" "$FLIC" convert "$out/a.gif" "$out/back.flc"
        frames=$("$FLIC" info --json "$out/back.flc" | sed 's/.*"frames": \([0-9]*\).*/\1/')
        [ "$frames" = "$count" ] && pass "gif --pages $range has $count frames" ||
            failed "gif --pages $range has $frames frames, wanted $count"
    fi
done <<'TABLE'
last|27 27
27|27 27
3|3 3
3-5|3 5
5-last|5 27
26-|26 27
last-|27 27
last-last|27 27
27-last|27 27
1-27|1 27
28|1
5-28|1
28-last|1
last-5|1
5-2|2
0|2
0-3|2
x|2
-5|2
5-x|2
1-2-3|2
lastx|2
TABLE

finish
