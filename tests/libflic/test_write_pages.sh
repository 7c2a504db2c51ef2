#!/usr/bin/env bash
# The library's writer: pages read back and written again are the same
# pages, packed as flic pack packs them (byte for byte the tool's own file
# of them, and unchanged by flic pack), as FLC and FLI; per-page delays
# become repeat frames that FFmpeg times as given; an aborted or failed
# writer leaves nothing.
# Usage: test_write_pages.sh WRITE_PAGES FLIC [SHARED_DIR]
#   WRITE_PAGES and FLIC may be .exe files: they then run under wine.
set -euo pipefail
WRITER=${1:?usage: test_write_pages.sh WRITE_PAGES FLIC [SHARED_DIR]}
FLIC=${2:?}
SHARED=${3:-}
source "$(dirname "$0")/../install/install_lib.bash"
export WINEDEBUG=-all

# Nothing but the files named is left in the working directory.
only_files() {
    local left
    left=$(ls -A "$WORK/out" | tr '\n' ' ' | sed 's/ $//')
    [ "$left" = "$*" ] && pass "$WHAT: leaves only ${*:-nothing}" || failed "$WHAT: left $left"
}

# IN written again as OUT: the same pages (an FLI: byte for byte what flic
# convert makes, colours rounded to the 6 bits it holds), and flic pack of
# it changes nothing.
check_copy() {  # input, variant, output name
    WHAT="$(basename "$1") as $2"
    rm -rf "$WORK/out" && mkdir "$WORK/out"
    if ! run "$WRITER" "$1" "$WORK/out/$3" "$2" 2>"$WORK/err"; then
        failed "$WHAT: $(cat "$WORK/err")"
        return
    fi
    only_files "$3"
    if [ "$2" = fli ]; then
        rm -f "$WORK/converted.fli"
        run "$FLIC" convert "$1" "$WORK/converted.fli" 2>/dev/null
        cmp -s "$WORK/converted.fli" "$WORK/out/$3" && pass "$WHAT: byte for byte flic convert's FLI" ||
            failed "$WHAT: differs from flic convert's FLI"
    fi
    if [ "$2" = flc ] || [[ $1 == *.fli ]]; then
        cmp -s <(run "$FLIC" framehash "$1") <(run "$FLIC" framehash "$WORK/out/$3") && pass "$WHAT: the same pages" ||
            failed "$WHAT: pages differ"
    fi
    cp "$WORK/out/$3" "$WORK/packed"
    run "$FLIC" pack "$WORK/packed" 2>/dev/null
    cmp -s "$WORK/out/$3" "$WORK/packed" && pass "$WHAT: flic pack changes no byte" ||
        failed "$WHAT: flic pack rewrites it: $(stat -c %s "$WORK/out/$3") -> $(stat -c %s "$WORK/packed") bytes"
}

cd "$WORK"
run "$FLIC" sample sample.flc --frames 9 --speed 80 >/dev/null
WHAT="sample.flc" && rm -rf out && mkdir out
run "$WRITER" sample.flc out/copy.flc
cmp -s sample.flc out/copy.flc && pass "sample.flc: byte for byte the tool's packed file" ||
    failed "sample.flc: the copy differs from the tool's file: $(cmp sample.flc out/copy.flc)"
check_copy sample.flc flc copy.flc
check_copy sample.flc fli copy.fli

WHAT="abort" && rm -rf out && mkdir out
run "$WRITER" sample.flc out/gone.flc abort && only_files
WHAT="no such directory" && rm -rf out && mkdir out
run "$WRITER" sample.flc out/none/x.flc 2>"$WORK/err" && failed "$WHAT: written" ||
    { grep -q "cannot open" "$WORK/err" && pass "$WHAT: $(cat "$WORK/err")" || failed "$WHAT: $(cat "$WORK/err")"; }
only_files
WHAT="replace" && echo old >out/keep.flc
run "$WRITER" sample.flc out/keep.flc && cmp -s sample.flc out/keep.flc && pass "$WHAT: an existing file is replaced" ||
    failed "$WHAT: not replaced"
only_files keep.flc

# 100, 100 and 300 ms: a 100 ms file whose third page shows for three frames.
run "$FLIC" sample three.flc --frames 3 --speed 40 >/dev/null
WHAT="delays 100 100 300" && rm -rf out && mkdir out
run "$WRITER" three.flc out/timed.flc flc 100 100 300
run "$FLIC" info --json out/timed.flc | grep -q '"frames": 5, "speed": 100,' && pass "$WHAT: 5 frames of 100 ms" ||
    failed "$WHAT: $(run "$FLIC" info --json out/timed.flc)"
run "$WRITER" three.flc out/plain.flc flc 100
[ $(( $(stat -c %s out/timed.flc) - $(stat -c %s out/plain.flc) )) = 32 ] &&
    pass "$WHAT: two repeat frames of 16 bytes" || failed "$WHAT: sizes $(stat -c %s out/timed.flc out/plain.flc)"
if command -v ffmpeg >/dev/null; then
    # Each decoded frame's time (in the 100 ms time base) and digest: pages
    # 1 and 2 at 0 and 1, page 3 from 2 until the ring frame at 5.
    ffmpeg -v error -i out/timed.flc -f framemd5 - | grep -v '^#' | tr -d ' ' | cut -d, -f2,6 >"$WORK/frames"
    digest() { sed -n "$1p" "$WORK/frames" | cut -d, -f2; }
    [ "$(cut -d, -f1 "$WORK/frames" | tr '\n' ' ')" = "0 1 2 3 4 5 " ] &&
        [ "$(digest 3)" = "$(digest 4)" ] && [ "$(digest 4)" = "$(digest 5)" ] && [ "$(digest 2)" != "$(digest 3)" ] &&
        pass "$WHAT: FFmpeg shows page 3 from 200 ms to 500 ms" || failed "$WHAT: FFmpeg frames $(cat "$WORK/frames")"
else
    say "SKIP: no ffmpeg"
fi

if [ -n "$SHARED" ] && [ -d "$SHARED/samples" ]; then
    check_copy "$SHARED/samples/2422.flc" flc copy.flc
    check_copy "$SHARED/samples/a.fli" fli copy.fli
else
    say "SKIP: no samples"
fi
finish
