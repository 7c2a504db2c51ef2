#!/usr/bin/env bash
# The C example host: on a generated file and the samples it describes the
# file, loads every page with the same pixels and palette as flic framehash,
# reads the stamp, and builds a file through new-file save, append, insert,
# replace and delete whose pages are the ones it should hold.
# Usage: test_c_host.sh C_HOST FLIC [SHARED_DIR]
#   C_HOST and FLIC may be .exe files: they then run under wine.
set -euo pipefail
HOST=${1:?usage: test_c_host.sh C_HOST FLIC [SHARED_DIR]}
FLIC=${2:?}
SHARED=${3:-}
source "$(dirname "$0")/../install/install_lib.bash"
export WINEDEBUG=-all

check_file() {  # input file
    local name
    name=$(basename "$1")
    say "$name"
    cp "$1" "$WORK/in.flc"
    chmod u+w "$WORK/in.flc"
    rm -f "$WORK/out.flc"
    if ! run "$HOST" "$WORK/in.flc" "$WORK/out.flc" "$WORK/pages.raw" >"$WORK/log" 2>&1; then
        failed "$name: c_host failed: $(tail -3 "$WORK/log")"
        return
    fi
    local size frames
    size=$(sed -n 's/^FL[IC] \([0-9]*\)x\([0-9]*\),.*/\1 \2/p' "$WORK/log")
    frames=$(sed -n 's/.*bits, \([0-9]*\) pages$/\1/p' "$WORK/log")
    run "$FLIC" framehash "$WORK/in.flc" >"$WORK/want"
    [ "$(wc -l <"$WORK/want")" = "$frames" ] && pass "fltInfo: $frames pages" ||
        failed "fltInfo says $frames pages, flic $(wc -l <"$WORK/want")"
    raw_hashes "$WORK/pages.raw" $(( ${size% *} * ${size#* } )) >"$WORK/got"
    cmp -s "$WORK/want" "$WORK/got" && pass "fltLoad: every page's pixels and palette" ||
        failed "fltLoad pages differ: $(diff "$WORK/want" "$WORK/got" | head -3)"
    # OUT holds pages 2 and 3 (the last page where there are fewer).
    local b=2 c=3
    [ "$frames" -lt 2 ] && b=$frames
    [ "$frames" -lt 3 ] && c=$frames
    { sed -n "${b}p" "$WORK/want" | sed 's/^[0-9]* /1 /'
      sed -n "${c}p" "$WORK/want" | sed 's/^[0-9]* /2 /'; } >"$WORK/want-out"
    run "$FLIC" framehash "$WORK/out.flc" >"$WORK/got-out" 2>&1 || true
    cmp -s "$WORK/want-out" "$WORK/got-out" && pass "save, append, insert, replace, delete: pages $b, $c" ||
        failed "edited file: $(diff "$WORK/want-out" "$WORK/got-out" | head -3)"
    grep -q '^stamp [0-9]*x[0-9]*$' <(sed -n '/fltSave/,$p' "$WORK/log") && pass "the new file's stamp" ||
        failed "no stamp in the new file: $(tail -2 "$WORK/log")"
}

cd "$WORK"
run "$FLIC" sample "$WORK/sample.flc" --frames 5 >/dev/null
check_file "$WORK/sample.flc"
grep -q '^stamp 84x63$' "$WORK/log" && pass "fltGetStamp of the sample: 84x63" || failed "sample stamp: $(cat "$WORK/log")"
if [ -n "$SHARED" ] && [ -d "$SHARED/samples" ]; then
    for f in 2422.flc a.fli hopper.fli; do
        [ -f "$SHARED/samples/$f" ] && check_file "$SHARED/samples/$f"
    done
    grep -q '^no stamp$' "$WORK/log" && pass "hopper.fli: no stamp" || failed "hopper.fli stamp: $(cat "$WORK/log")"
else
    say "SKIP: no samples"
fi
finish
