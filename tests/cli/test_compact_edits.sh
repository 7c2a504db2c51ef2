#!/usr/bin/env bash
# The editing commands write compact frames: five edits of 2422.flc stay
# within 1.3x of packing the result, with the pages the module's frames
# (--no-pack) give; the stamp, the mode, the resize note and the messages
# stay; a failed edit leaves the file as it was.
set -uo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"

require_samples
require_command replace
"$FLIC" export "$SAMPLES/a.fli" "$WORK/png" --pages 10-40 --quiet
"$FLIC" export "$SAMPLES/hopper.fli" "$WORK/small" --quiet
png() { printf '%s/png/page-%04d.png' "$WORK" "$1"; }
fresh() { rm -f "$WORK/$1" && cp "$SAMPLES/2422.flc" "$WORK/$1" && chmod 640 "$WORK/$1"; }
field() { "$FLIC" info --json "$1" | "$JSONPY" -c "import json,sys; print(json.load(sys.stdin)['$2'])"; }

say "five edits, compact and with the module's frames"
# Each line: the edit's arguments after the command and FILE.
SEQUENCE="replace 5 $(png 10)
append $(png 20)
insert 12 $(png 30)
delete 3
replace 1 $(png 40)"
fresh compact.flc
fresh module.flc
while read -r command rest; do
    read -r -a argv <<<"$rest"
    expect_status 0 "$command ${rest##*/}" "$FLIC" "$command" "$WORK/compact.flc" "${argv[@]}"
    "$FLIC" "$command" "$WORK/module.flc" "${argv[@]}" --no-pack 2>/dev/null || failed "$command --no-pack"
done <<<"$SEQUENCE"
cp "$WORK/compact.flc" "$WORK/packed.flc" && "$FLIC" pack "$WORK/packed.flc" >/dev/null 2>&1
edited=$(stat -c %s "$WORK/compact.flc") module=$(stat -c %s "$WORK/module.flc") packed=$(stat -c %s "$WORK/packed.flc")
[ $((edited * 10)) -le $((packed * 13)) ] && pass "$edited bytes (module's frames: $module), packed $packed: within 1.3x" ||
    failed "$edited bytes where packing makes $packed"
cmp -s <("$FLIC" framehash "$WORK/compact.flc") <("$FLIC" framehash "$WORK/module.flc") &&
    pass "the pages of the module's edits" || failed "pages differ from the module's edits"
[ "$(field "$WORK/compact.flc" has_stamp)" = True ] && pass "the new page 1 has a stamp" || failed "no stamp"
if ! under_wine; then  # Windows keeps access rules, not POSIX modes
    for f in compact packed; do
        [ "$(stat -c %a "$WORK/$f.flc")" = 640 ] && pass "$f: the mode stays 640" || failed "$f: mode $(stat -c %a "$WORK/$f.flc")"
    done
fi
[ -z "$(temps_in "$WORK")" ] && pass "no temporary left" || failed "temporaries left: $(temps_in "$WORK")"

say "stamps and notes as before"
# command args, then has_stamp after it
while read -r command args stamp; do
    fresh s.flc
    IFS=, read -r -a argv <<<"$args"
    "$FLIC" "$command" "$WORK/s.flc" "${argv[@]}" 2>"$WORK/err" || failed "$command $args: $(cat "$WORK/err")"
    [ "$(field "$WORK/s.flc" has_stamp)" = "$stamp" ] && pass "$command $args: stamp $stamp" ||
        failed "$command $args: stamp is not $stamp"
done <<TABLE
replace 1,$(png 11),--no-stamp False
delete 1 True
delete 1,--no-stamp False
insert 1,$(png 12) True
replace 2,$(png 13) True
TABLE
fresh r.flc
"$FLIC" replace "$WORK/r.flc" 9 "$WORK/small/page-0001.png" 2>"$WORK/err"
grep -q "128x128 image resized to the file's 320x200" "$WORK/err" && pass "the resize note" ||
    failed "no resize note: $(cat "$WORK/err")"

say "a failed edit leaves the file as it was"
head -c 10000 "$SAMPLES/2422.flc" >"$WORK/cut.flc"
before=$(sha "$WORK/cut.flc")
expect_status 1 "replace in a cut file" "$FLIC" replace "$WORK/cut.flc" 20 "$(png 10)"
grep -q "^flic: $WORK/cut.flc: .*(FLT_ERR_" "$WORK/err" && pass "the tool's message: $(head -1 "$WORK/err")" ||
    failed "message: $(cat "$WORK/err")"
[ "$(sha "$WORK/cut.flc")" = "$before" ] && [ -z "$(temps_in "$WORK")" ] && pass "unchanged, no temporary" ||
    failed "the cut file changed or a temporary is left"
finish
