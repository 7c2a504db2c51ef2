#!/usr/bin/env bash
# flic delete on copies of the samples: the pages left are the reference's
# pages without the deleted one, whichever page goes.
set -euo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"

if ! have_samples || [ ! -d "$REFERENCE" ]; then
    say "SKIP: no samples or reference digests in '$SHARED'"
    exit 0
fi

say "delete a page of a sample copy; the other pages stay as the reference has them"
# file page palette-column shift-option
while read -r file page column shift; do
    cp "$SAMPLES/$file" "$WORK/$file"
    chmod u+w "$WORK/$file"
    expect_status 0 "$file: delete page $page" "$FLIC" delete "$WORK/$file" "$page"
    frames=$(wc -l <"$REFERENCE/$file.txt")
    [ "$page" = last ] && n=$frames || n=$page
    cut -d' ' -f"2,$column" "$REFERENCE/$file.txt" | sed "${n}d" >"$WORK/want"
    if [ "$shift" = - ]; then "$FLIC" framehash "$WORK/$file"; else "$FLIC" framehash "$shift" "$WORK/$file"; fi |
        cut -d' ' -f2,3 >"$WORK/got"
    if cmp -s "$WORK/want" "$WORK/got"; then
        pass "$file: the $((frames - 1)) pages left are right"
    else
        failed "$file without page $page: $(diff "$WORK/want" "$WORK/got" | head -3 | tr '\n' ' ')"
    fi
    rm -f "$WORK/$file"
done <<'TABLE'
2422.flc 1 3 -
2422.flc 13 3 -
2422.flc 26 3 -
2422.flc last 3 -
a.fli 1 4 --palette-shift=2
a.fli 275 4 --palette-shift=2
a.fli last 4 --palette-shift=2
TABLE

say "delete the only page of a one-page file: no pages left"
cp "$SAMPLES/hopper.fli" "$WORK/one.flc"
chmod u+w "$WORK/one.flc"
expect_status 0 "delete page 1 of 1" "$FLIC" delete "$WORK/one.flc" 1
"$FLIC" info "$WORK/one.flc" | grep -q "^frames: *0$" && pass "0 frames" || failed "$("$FLIC" info "$WORK/one.flc" | grep frames)"
expect_status 1 "delete from a file without pages" "$FLIC" delete "$WORK/one.flc" last
grep -q "(FLT_ERR_BAD_PAGE)$" "$WORK/err" && pass "names FLT_ERR_BAD_PAGE" || failed "message: $(cat "$WORK/err")"

finish
