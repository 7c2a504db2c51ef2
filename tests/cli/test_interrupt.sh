#!/usr/bin/env bash
# Interrupted runs: an edit (append, insert, replace, delete, pack, speed)
# killed before any of its file-changing calls leaves the file byte for byte
# as before or as after, and the next command
# on the file clears the temporary file the killed run left. SIGINT, SIGTERM
# and SIGHUP in the middle of create, export and an edit leave no temporary
# file and no output, and so does a write past a file-size limit. A preloaded
# shim kills or stalls the tool before its n-th write, truncation, rename or
# file creation (or of one kind of them).
set -euo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"

require_shim

D=$WORK/d
mkdir -p "$D"
"$FLIC" sample "$WORK/base.flc" --frames 6 --size 64x48 --quiet
make_png "$WORK/page.png"
BEFORE=$(sha "$WORK/base.flc")

# The edits, by what they do to page 1 and the stamp.
EDITS=("append @ $WORK/page.png" "insert @ 2 $WORK/page.png" "replace @ 1 $WORK/page.png" "delete @ 1"
       "delete @ 4" "pack @" "speed @ 100")
declare -a AFTER TOTAL
for i in "${!EDITS[@]}"; do
    cp "$WORK/base.flc" "$D/F"
    read -r -a argv <<<"${EDITS[$i]//@/$D/F}"
    LD_PRELOAD=$SHIM FLIC_COUNT_FILE=$WORK/count "$FLIC" "${argv[@]}"
    AFTER[$i]=$(sha "$D/F")
    TOTAL[$i]=$(cat "$WORK/count")
done
say "file-changing calls per edit: ${TOTAL[*]}"

say "kill loop: each edit killed before a random one of its calls"
runs=0 bad=0 cleared=0
RANDOM=16
while [ "$runs" -lt 140 ]; do
    i=$((runs % ${#EDITS[@]}))
    n=$((RANDOM % (TOTAL[i] + 1) + 1))
    cp "$WORK/base.flc" "$D/F"
    read -r -a argv <<<"${EDITS[$i]//@/$D/F}"
    status=0
    # (bash's own "Killed" line goes to /dev/null)
    { LD_PRELOAD=$SHIM FLIC_KILL_AT=$n "$FLIC" "${argv[@]}" 2>"$WORK/err"; } 2>/dev/null || status=$?
    got=$(sha "$D/F")
    if [ "$got" != "$BEFORE" ] && [ "$got" != "${AFTER[$i]}" ]; then
        failed "${EDITS[$i]} killed before call $n: the file is neither as before nor as after"
        bad=$((bad + 1))
    fi
    [ "$status" = 0 ] || [ "$status" = 137 ] || failed "${EDITS[$i]} at $n: exit $status: $(head -c 200 "$WORK/err")"
    # The next command on the file finds what the killed run left.
    left=$(temps_in "$D")
    if [ -n "$left" ]; then
        "$FLIC" delete "$D/F" last 2>"$WORK/err" || failed "delete after a killed run: $(cat "$WORK/err")"
        grep -q "removed .*$left, left by an interrupted run" "$WORK/err" || failed "the stale $left was not reported"
        cleared=$((cleared + 1))
    fi
    [ -z "$(temps_in "$D")" ] || failed "temporary files remain: $(temps_in "$D")"
    runs=$((runs + 1))
done
[ "$bad" = 0 ] && pass "$runs kills, each file as before or as after; $cleared stale temporaries cleared"

# stall NAME SIGNAL KIND AT COMMAND...: the command stalls before its AT-th
# call of KIND and gets SIGNAL; it must die of it.
stall() {
    local what=$1 sig=$2 kind=$3 at=$4 pid status=0 waited=0
    shift 4
    rm -f "$WORK/stalled"
    # With job control a background job keeps SIGINT (else bash ignores it).
    set -m
    LD_PRELOAD=$SHIM FLIC_STALL_KIND=$kind FLIC_STALL_AT=$at FLIC_STALL_FILE=$WORK/stalled "$@" 2>"$WORK/err" &
    pid=$!
    set +m
    while [ ! -e "$WORK/stalled" ] && [ "$waited" -lt 500 ]; do
        sleep 0.01
        waited=$((waited + 1))
    done
    # The signal must find the run at work: its temporary file exists.
    [ -n "$(find "$D" -name '.*.flic-*')" ] || failed "$what: no temporary file while stalled"
    kill -s "$sig" "$pid"
    waited=0
    while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 500 ]; do
        sleep 0.01
        waited=$((waited + 1))
    done
    kill -s KILL "$pid" 2>/dev/null || true
    { wait "$pid"; } 2>/dev/null || status=$?
    local want=$((128 + $(kill -l "$sig")))
    [ "$status" = "$want" ] && pass "$what: ended by SIG$sig" || failed "$what: exit $status, wanted $want: $(head -c 200 "$WORK/err")"
}

say "signals in the middle of create, export and an edit"
for sig in INT TERM HUP; do
    rm -rf "$D" && mkdir -p "$D"
    # create: stalled at its first write to the system (small pages wait in
    # the write buffer until the ring frame), its temporary file made.
    stall "create ($sig)" "$sig" pwrite 1 "$FLIC" create "$D/new.flc" "$WORK/page.png" "$WORK/page.png" "$WORK/page.png" "$WORK/page.png"
    [ ! -e "$D/new.flc" ] && [ -z "$(temps_in "$D")" ] && pass "create ($sig): no output, no temporary file" ||
        failed "create ($sig) left: $(ls -A "$D")"
    # export: stalled writing the third page (one write a page), two
    # already written.
    stall "export ($sig)" "$sig" fwrite 3 "$FLIC" export "$WORK/base.flc" "$D/pages"
    [ -z "$(ls -A "$D/pages")" ] && pass "export ($sig): no page and no temporary file" ||
        failed "export ($sig) left: $(ls -A "$D/pages")"
    # replace: stalled writing the edited copy (a small one reaches the
    # system in one write, at its end).
    cp "$WORK/base.flc" "$D/F"
    stall "replace ($sig)" "$sig" pwrite 1 "$FLIC" replace "$D/F" 1 "$WORK/page.png"
    [ "$(sha "$D/F")" = "$BEFORE" ] && [ -z "$(temps_in "$D")" ] && pass "replace ($sig): file unchanged, no temporary file" ||
        failed "replace ($sig): $(ls -A "$D")"
done

say "convert to a PNG pattern: temporaries beside the output only, cleared by the next run"
rm -rf "$D" && mkdir -p "$D/in" "$D/out"
"$JSONPY" "$(dirname "$0")/gif_fixture.py" "$D/in/a.gif"
LD_PRELOAD=$SHIM FLIC_COUNT_FILE=$WORK/count "$FLIC" convert "$D/in/a.gif" "$D/out/%04d.png" 2>/dev/null
total=$(cat "$WORK/count")
left=0
for k in 1 2 3 4 5; do
    { LD_PRELOAD=$SHIM FLIC_KILL_AT=$((total * k / 6 + 1)) "$FLIC" convert "$D/in/a.gif" "$D/out/%04d.png" --force \
        2>/dev/null; } 2>/dev/null || true
    [ -z "$(temps_in "$D/in")" ] || failed "kill $k: temporaries beside the input: $(temps_in "$D/in")"
    left=$((left + $(temps_in "$D/out" | wc -l)))
done
[ "$left" -gt 0 ] || failed "no kill left a temporary file to clear"
"$FLIC" convert "$D/in/a.gif" "$D/out/%04d.png" --force 2>"$WORK/err" || failed "convert after the kills: $(cat "$WORK/err")"
[ -z "$(temps_in "$D/out")" ] && grep -q "left by an interrupted run" "$WORK/err" &&
    pass "5 kills left $left temporaries beside the output, none beside the input; the next run cleared them" ||
    failed "after the next run: $(temps_in "$D/out") $(head -c 300 "$WORK/err")"

say "a file-size limit (ulimit -f): the write fails with EFBIG, and the clean-up runs"
rm -rf "$D" && mkdir -p "$D"
"$FLIC" sample "$WORK/large.flc" --frames 30 --size 320x200 --quiet
cp "$WORK/large.flc" "$D/F"
LARGE=$(sha "$D/F")
while IFS='|' read -r what output args; do
    read -r -a argv <<<"${args//@/$D}"
    status=0
    (ulimit -f 64 && exec "$FLIC" "${argv[@]//%W/$WORK}") 2>"$WORK/err" || status=$?
    [ "$status" = 1 ] && grep -q "File too large" "$WORK/err" && pass "$what: $(head -n1 "$WORK/err")" ||
        failed "$what: exit $status, wanted 1 with the reason: $(head -c 300 "$WORK/err")"
    [ -z "$(find "$D" -name '.*.flic-*')" ] || failed "$what: temporary files left: $(find "$D" -name '.*.flic-*')"
    [ -z "$output" ] || [ ! -e "$D/$output" ] || failed "$what: $output was written"
    [ "$(sha "$D/F")" = "$LARGE" ] || failed "$what: F changed"
done <<'TABLE'
sample past the limit|new.flc|sample @/new.flc --frames 30 --size 320x200
convert past the limit|new.fli|convert @/F @/new.fli
append to a file larger than the limit||append @/F %W/page.png
TABLE

finish
