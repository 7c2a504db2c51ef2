#!/usr/bin/env bash
# flic.exe and the native flic write the same PNG files, byte for byte: both
# compress with the same libdeflate (Debian's library natively, its source
# compiled into flic.exe), so the pages of every sample, of a generated file
# of 400 frames and an RGB sheet must be alike. Skips without wine or
# without the native tool.
# Usage: test_win32_png_bytes.sh FLIC_EXE SHARED_DIR NATIVE_FLIC
set -euo pipefail
EXE=${1:?usage: test_win32_png_bytes.sh FLIC_EXE SHARED_DIR NATIVE_FLIC}
SHARED=${2:-}
NATIVE=${3:-}
source "$(dirname "$0")/install_lib.bash"
export WINEDEBUG=-all

if ! command -v wine >/dev/null; then say "SKIP: no wine"; exit 0; fi
if [ ! -x "$NATIVE" ]; then say "SKIP: no native flic at '$NATIVE'"; exit 0; fi

cd "$WORK"
"$NATIVE" sample many.flc --frames 400 --quiet
files=(many.flc)
for f in "$SHARED"/samples/*.fl[ic]; do [ -f "$f" ] && files+=("$f"); done
[ ${#files[@]} -gt 1 ] || say "  (no samples in '$SHARED': the generated file alone)"

say "export: the same PNG files from flic.exe and the native flic"
for f in "${files[@]}"; do
    name=$(basename "$f")
    dir=${name//./-}  # export refuses a folder named as an animation
    "$NATIVE" export "$f" "native-$dir" --quiet
    wine "$EXE" export "$f" "win-$dir" --quiet </dev/null 2>"$WORK/err" || { failed "flic.exe export $name: $(tr -d '\r' <"$WORK/err")"; continue; }
    count=$(find "native-$dir" -name '*.png' | wc -l)
    diff -r "native-$dir" "win-$dir" >"$WORK/diff" 2>&1 && [ "$count" -gt 0 ] &&
        pass "$name: $count pages alike" || failed "$name: $(head -3 "$WORK/diff")"
done

say "sheet: the same RGB PNG"
"$NATIVE" sheet many.flc native.png --pages 1-40 --columns 10 --quiet
wine "$EXE" sheet many.flc win.png --pages 1-40 --columns 10 --quiet </dev/null 2>"$WORK/err" || true
cmp -s native.png win.png && pass "the 40-page sheet" || failed "sheets differ: $(tr -d '\r' <"$WORK/err")"

finish
