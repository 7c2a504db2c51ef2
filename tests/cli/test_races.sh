#!/usr/bin/env bash
# The tool among other processes: edits at once take turns and lose none of
# each other's pages; a new output without --force never replaces a file
# that appeared during the run; export --force over a directory it cannot
# wholly replace leaves the old pages; and a process that swaps every new
# entry of the directory for a link while the tool edits never makes it
# write outside the file or lose it.
set -euo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"
require_command export

# 15 distinct pages; the file holds the first 5.
"$FLIC" sample "$WORK/s.flc" --frames 15 --size 64x48 --quiet
"$FLIC" export "$WORK/s.flc" "$WORK/p" --quiet
pages() { ls "$WORK"/p/*.png | sed -n "$1"; }
"$FLIC" create "$WORK/base.flc" $(pages 1,5p) --quiet
# page_hashes FILE: the sorted digests of its pages.
page_hashes() { "$FLIC" framehash "$1" | tr -d '\r' | cut -d' ' -f2,3 | sort; }

say "10 appends at once of different pages"
cp "$WORK/base.flc" "$WORK/f.flc"
status=0
for png in $(pages 6,15p); do "$FLIC" append "$WORK/f.flc" "$png" 2>>"$WORK/append.err" & done
for job in $(jobs -p); do wait "$job" || status=1; done
[ "$status" = 0 ] && pass "every append exits 0" || failed "an append failed: $(head -c 300 "$WORK/append.err")"
page_hashes "$WORK/s.flc" >"$WORK/want"
page_hashes "$WORK/f.flc" >"$WORK/got"
cmp -s "$WORK/want" "$WORK/got" && pass "15 pages, each page once" ||
    failed "$(wc -l <"$WORK/got") pages, $(sort -u "$WORK/got" | wc -l) distinct, wanted 15"
[ -z "$(ls -A "$WORK" | grep '^\.')" ] && pass "nothing left beside the file" || failed "left: $(ls -A "$WORK" | grep '^\.')"

say "an edit while another holds the file"
if ! under_wine && command -v flock >/dev/null; then
    cp "$WORK/base.flc" "$WORK/held.flc"
    flock -o "$WORK/held.flc" sleep 30 &
    holder=$!
    for _ in $(seq 100); do grep -q " $holder " /proc/locks && break || sleep 0.05; done
    for edit in "append @ $(pages 6p)" "insert @ 1 $(pages 6p)" "replace @ 2 $(pages 6p)" "delete @ 3" "speed @ 50" "pack @"; do
        read -r -a argv <<<"${edit//@/$WORK/held.flc}"
        expect_status 1 "${argv[0]} --no-wait" "$FLIC" "${argv[@]}" --no-wait
        grep -q "held.flc: is being edited by process $holder$" "$WORK/err" && pass "  names process $holder" ||
            failed "  message: $(cat "$WORK/err")"
    done
    cmp -s "$WORK/base.flc" "$WORK/held.flc" && pass "the file is unchanged" || failed "the file changed"
    "$FLIC" append "$WORK/held.flc" "$(pages 6p)" 2>"$WORK/err" &
    waiter=$!
    sleep 0.3
    kill -0 "$waiter" 2>/dev/null && pass "without --no-wait the edit waits" || failed "the edit did not wait"
    kill "$holder"
    wait "$waiter" && pass "and runs once the file is free" || failed "the waiting edit failed: $(cat "$WORK/err")"
    [ "$("$FLIC" info "$WORK/held.flc" | tr -d '\r' | awk '/^frames:/ {print $2}')" = 6 ] && pass "6 pages" ||
        failed "$("$FLIC" info "$WORK/held.flc")"
    { wait "$holder"; } 2>/dev/null || true
else
    say "  skip: the lock is held here through flock(1), on Linux"
fi

say "6 samples at once without --force"
ok=0 exists=0
for i in 1 2 3 4 5 6; do "$FLIC" sample "$WORK/race.flc" --frames 40 --quiet 2>"$WORK/race-$i.err" & done
for job in $(jobs -p); do if wait "$job"; then ok=$((ok + 1)); fi; done
exists=$(cat "$WORK"/race-*.err | grep -c "race.flc: exists already (use --force to overwrite)$" || true)
[ "$ok" = 1 ] && [ "$exists" = 5 ] && pass "one success, five \"exists already\"" ||
    failed "$ok successes, $exists \"exists already\": $(cat "$WORK"/race-*.err | head -3)"
"$FLIC" framehash "$WORK/race.flc" >/dev/null && pass "race.flc is whole" || failed "race.flc is not a whole file"

if [ -n "$SHIM" ] && [ -f "$SHIM" ] && ! under_wine; then
    say "a file written to the target during a run"
    rm -f "$WORK/late.flc"
    LD_PRELOAD=$SHIM FLIC_DELAY_US=2000 "$FLIC" sample "$WORK/late.flc" --frames 30 --quiet 2>"$WORK/late.err" &
    run=$!
    for _ in $(seq 200); do [ -n "$(temps_in "$WORK")" ] && break || sleep 0.02; done
    echo "notes, not an animation" >"$WORK/late.flc"
    status=0
    wait "$run" || status=$?
    [ "$status" = 1 ] && grep -q "late.flc: exists already" "$WORK/late.err" && pass "fails with \"exists already\"" ||
        failed "exit $status: $(cat "$WORK/late.err")"
    [ "$(cat "$WORK/late.flc")" = "notes, not an animation" ] && pass "the file written meanwhile is kept" ||
        failed "the file written meanwhile was replaced"
    [ -z "$(temps_in "$WORK")" ] && pass "no temporary left" || failed "left: $(temps_in "$WORK")"
fi

say "export --force where one page cannot be replaced"
"$FLIC" export "$WORK/base.flc" "$WORK/old" --quiet
rm "$WORK/old/page-0003.png"
mkdir "$WORK/old/page-0003.png"
(cd "$WORK/old" && sha256sum page-000[1245].png) >"$WORK/old.sums"
expect_status 1 "refused" "$FLIC" export "$WORK/s.flc" "$WORK/old" --force --quiet
grep -q "page-0003.png: cannot replace it: Is a directory" "$WORK/err" && pass "names page-0003.png" ||
    failed "message: $(cat "$WORK/err")"
(cd "$WORK/old" && sha256sum -c --quiet "$WORK/old.sums") && pass "every old page byte for byte" ||
    failed "old pages changed"
[ "$(ls -A "$WORK/old" | tr '\n' ' ')" = "page-0001.png page-0002.png page-0003.png page-0004.png page-0005.png " ] &&
    pass "no new page and no temporary left" || failed "left: $(ls -A "$WORK/old" | tr '\n' ' ')"
rmdir "$WORK/old/page-0003.png"
expect_status 0 "with the directory gone it replaces them all" "$FLIC" export "$WORK/s.flc" "$WORK/old" --force --quiet
cmp -s "$WORK/old/page-0001.png" "$WORK/p/page-0001.png" && [ -z "$(ls -A "$WORK/old" | grep '^\.')" ] &&
    pass "new pages in place, nothing else" || failed "left: $(ls -A "$WORK/old" | tr '\n' ' ')"

say "an edit while another process swaps every new entry for a link"
if under_wine || [ -z "$JSONPY" ]; then
    say "  skip: needs POSIX permissions (not wine's) and a Python"
    finish
    exit 0
fi
D=$WORK/shared
mkdir -p "$D" "$WORK/bait"
cp "$WORK/base.flc" "$D/victim.flc"
"$FLIC" create "$D/precious.flc" $(pages 11,13p) --quiet
PRECIOUS=$(sha "$D/precious.flc")
# Links to precious.flc under any name, for a directory swapped for a link.
for n in victim.flc page-0001.png; do ln -s "$D/precious.flc" "$WORK/bait/$n"; done
# As a user who may write to the directory could: every new entry renamed
# aside (or removed) and replaced by a link, to precious.flc for a file and
# to a directory of such links for a directory.
"$JSONPY" - "$D" "$WORK/bait" "$WORK/stop" <<'EOF' &
import os, sys, time
d, bait, stop = sys.argv[1:]
known = {"victim.flc", "precious.flc"}
swaps = 0
while not os.path.exists(stop):
    for name in os.listdir(d):
        path = os.path.join(d, name)
        if name in known or name.endswith(".stolen") or os.path.islink(path):
            continue
        try:
            if os.path.isdir(path):
                os.rename(path, path + ".stolen")
                os.symlink(bait, path)
            else:
                os.unlink(path)
                os.symlink(os.path.join(d, "precious.flc"), path)
            swaps += 1
        except OSError:
            pass
print(swaps, file=open(stop + ".swaps", "w"))
EOF
attacker=$!
good=0
for i in $(seq 20); do
    if "$FLIC" append "$D/victim.flc" "$(pages 6p)" 2>/dev/null; then good=$((good + 1)); fi
done
touch "$WORK/stop"
wait "$attacker"
say "  $good of 20 appends done, $(cat "$WORK/stop.swaps") entries swapped"
[ "$(sha "$D/precious.flc")" = "$PRECIOUS" ] && pass "precious.flc is untouched" || failed "precious.flc was written"
[ -f "$D/victim.flc" ] && [ ! -L "$D/victim.flc" ] && pass "victim.flc is still a file" || failed "victim.flc was replaced"
frames=$("$FLIC" info "$D/victim.flc" | awk '/^frames:/ {print $2}')
[ "$frames" = $((5 + good)) ] && pass "it holds its 5 pages and one per append done" ||
    failed "it holds $frames pages, wanted $((5 + good))"

finish
