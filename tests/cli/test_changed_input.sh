#!/usr/bin/env bash
# An input replaced while a command reads it page by page: another file
# renamed over it (as an edit by another process does) makes export, gif and
# pack fail with "changed while it was read" and write nothing. The
# preloaded shim holds the command at one of its writes, part-way through
# the pages, until the test has renamed the other file in.
set -euo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"

require_shim

D=$WORK/d
mkdir -p "$D"
"$FLIC" sample "$WORK/base.flc" --frames 40 --size 64x48 --quiet
"$FLIC" sample "$WORK/other.flc" --frames 39 --size 64x48 --quiet

# held KIND AT SWAP COMMAND...: runs the command held before its AT-th call
# of KIND; with SWAP=swap, renames other.flc over $D/F meanwhile. Leaves the
# exit status in $status and stderr in $WORK/err.
held() {
    local kind=$1 at=$2 swap=$3 pid waited=0
    shift 3
    rm -f "$WORK/held"
    FLIC_THREADS=1 LD_PRELOAD=$SHIM FLIC_STALL_KIND=$kind FLIC_STALL_AT=$at FLIC_STALL_RESUME=1 \
        FLIC_STALL_FILE=$WORK/held "$@" >"$WORK/out" 2>"$WORK/err" &
    pid=$!
    while [ ! -e "$WORK/held" ] && [ "$waited" -lt 1000 ]; do
        sleep 0.01
        waited=$((waited + 1))
    done
    [ -e "$WORK/held" ] || failed "$*: never reached call $at of $kind"
    if [ "$swap" = swap ]; then
        cp "$WORK/other.flc" "$D/.swap"
        mv "$D/.swap" "$D/F"
    fi
    rm -f "$WORK/held"
    status=0
    wait "$pid" || status=$?
}

say "a file renamed over the input part-way through"
while IFS='|' read -r what kind at output args; do
    read -r -a argv <<<"${args//@/$D}"
    for swap in keep swap; do
        rm -rf "$D" && mkdir -p "$D"
        cp "$WORK/base.flc" "$D/F"
        held "$kind" "$at" "$swap" "$FLIC" "${argv[@]}"
        if [ "$swap" = keep ]; then
            [ "$status" = 0 ] && pass "$what, left alone: works" || failed "$what, left alone: exit $status: $(cat "$WORK/err")"
            continue
        fi
        [ "$status" = 1 ] && grep -q "$D/F: changed while it was read" "$WORK/err" &&
            pass "$what: $(grep changed "$WORK/err")" || failed "$what: exit $status: $(head -c 300 "$WORK/err")"
        left=$(cd "$D" && find . -mindepth 1 ! -name F ! -name .swap)
        [ -z "$left" ] || failed "$what: wrote $left"
        [ -z "$output" ] || [ ! -e "$D/$output" ] || failed "$what: $output exists"
        # pack: the file renamed in is the one left in place.
        [ "$(sha "$D/F")" = "$(sha "$WORK/other.flc")" ] || failed "$what: the renamed file was changed"
    done
done <<'TABLE'
export, held at its second page's PNG|fwrite|2|pages|export @/F @/pages
gif, held at its first frame|fwrite|1|m.gif|gif @/F @/m.gif
pack, held at its fifth frame|pwrite|6||pack @/F
convert to FLI, held at its fifth frame|pwrite|6|m.fli|convert @/F @/m.fli
TABLE

finish
