#!/usr/bin/env bash
# The library's reader against the module: every page of a generated file
# and of the samples, read from a path, from memory and through callbacks,
# has the pixels and palette flic framehash gives; the header's facts and
# the stamp's size are those flic info gives.
# Usage: test_read_pages.sh READ_PAGES FLIC [SHARED_DIR]
#   READ_PAGES and FLIC may be .exe files: they then run under wine.
set -euo pipefail
READER=${1:?usage: test_read_pages.sh READ_PAGES FLIC [SHARED_DIR]}
FLIC=${2:?}
SHARED=${3:-}
source "$(dirname "$0")/../install/install_lib.bash"
export WINEDEBUG=-all

# What flic info --json says of the file, as read_pages prints its first line.
info_line() {
    run "$FLIC" info --json "$1" | python3 -c '
import json, sys
i = json.loads(sys.stdin.readline())
print(i["width"], i["height"], i["frames"], i["delay_ms"], 1 if i["format"] == "FLI" else 2,
      i["stamp_width"] or 0, i["stamp_height"] or 0)'
}

check_file() {  # input file
    local name mode plane
    name=$(basename "$1")
    say "$name"
    run "$FLIC" framehash "$1" >"$WORK/want"
    info_line "$1" >"$WORK/want-info"
    for mode in path memory io; do
        if ! run_raw "$READER" $mode "$1" >"$WORK/out" 2>"$WORK/err"; then
            failed "$mode: $(tr -d '\r' <"$WORK/err" | tail -2)"
            continue
        fi
        head -n 1 "$WORK/out" >"$WORK/info"
        tail -c +$(( $(head -n 1 "$WORK/out" | wc -c) + 1 )) "$WORK/out" >"$WORK/pages.raw"
        cmp -s "$WORK/want-info" "$WORK/info" && pass "$mode: $(cat "$WORK/info")" ||
            failed "$mode: info $(cat "$WORK/info"), flic info $(cat "$WORK/want-info")"
        read -r w h _ <"$WORK/info"
        raw_hashes "$WORK/pages.raw" $((w * h)) >"$WORK/got"
        cmp -s "$WORK/want" "$WORK/got" && pass "$mode: $(wc -l <"$WORK/got") pages as the module gives them" ||
            failed "$mode: pages differ: $(diff "$WORK/want" "$WORK/got" | head -3)"
    done
}

cd "$WORK"
run "$FLIC" sample "$WORK/sample.flc" --frames 7 >/dev/null
check_file "$WORK/sample.flc"
if [ -n "$SHARED" ] && [ -d "$SHARED/samples" ]; then
    for f in "$SHARED"/samples/*.fl[ic]; do
        check_file "$f"
    done
else
    say "SKIP: no samples"
fi
finish
