#!/usr/bin/env bash
# The Win32 folder: cmake --install of the cross build gives a bin/ folder
# with flic.exe, the module, the host and the kernel, needing no other DLL;
# under wine that flic.exe makes, describes, hashes and edits files, and the
# commands it leaves out say so.
# Usage: test_win32_folder.sh CMAKE BUILD_DIR [SHARED_DIR]
set -euo pipefail
CMAKE=${1:?usage: test_win32_folder.sh CMAKE BUILD_DIR [SHARED_DIR]}
BUILD=${2:?}
SHARED=${3:-}
source "$(dirname "$0")/install_lib.bash"
export WINEDEBUG=-all

say "cmake --install of the cross build: a folder to zip"
"$CMAKE" --install "$BUILD" --prefix "$WORK/dist" >/dev/null
for file in flic.exe flicfilter.dll flichost.dll imgkernel.dll; do
    [ -f "$WORK/dist/bin/$file" ] && pass "bin/$file" || failed "bin/$file is missing"
done
if command -v i686-w64-mingw32-objdump >/dev/null; then
    # Beyond the folder's own DLLs only system DLLs: no compiler runtime.
    others=$(i686-w64-mingw32-objdump -p "$WORK/dist/bin/"*.{exe,dll} | sed -n 's/^\tDLL Name: //p' | sort -u |
             grep -viE '^(flicfilter|flichost|imgkernel|kernel32|msvcrt|bcrypt|user32|advapi32|api-ms-win-.*)\.dll$' || true)
    [ -z "$others" ] && pass "no DLL from outside Windows and the folder" || failed "needs: $(echo $others)"
fi

# flic.exe runs from the folder, on files in the working directory.
cd "$WORK"
FLIC=$WORK/dist/bin/flic.exe
run() { wine "$FLIC" "$@" 2>"$WORK/err" | tr -d '\r'; }

say "flic.exe under wine"
run sample demo.flc >/dev/null && [ -s demo.flc ] && pass "sample" || failed "sample: $(cat "$WORK/err")"
run info --json demo.flc >"$WORK/info"
grep -q '"frames": 24, ' "$WORK/info" && grep -q '"stamp_width": 84, "stamp_height": 63' "$WORK/info" &&
    pass "info: 24 frames, 84x63 stamp" || failed "info: $(cat "$WORK/info")"
run decode demo.flc | grep -q '^24 pages, 160x120' && pass "decode: 24 pages" || failed "decode: $(cat "$WORK/err")"
run framehash demo.flc >"$WORK/hashes"
[ "$(wc -l <"$WORK/hashes")" = 24 ] && pass "framehash: 24 pages" || failed "framehash: $(cat "$WORK/err")"
cp demo.flc cut.flc
run delete cut.flc last && run framehash cut.flc >"$WORK/cut" || true
head -23 "$WORK/hashes" | cmp -s - "$WORK/cut" && pass "delete last: the other 23 pages stay" ||
    failed "delete: $(cat "$WORK/err")"
if [ -n "$SHARED" ] && [ -f "$SHARED/samples/2422.flc" ]; then
    cp "$SHARED/samples/2422.flc" .
    run framehash 2422.flc >"$WORK/got"
    cut -d' ' -f1-3 "$SHARED/reference/2422.flc.txt" | cmp -s - "$WORK/got" &&
        pass "framehash of 2422.flc (SHA-256 through BCrypt) equals the reference" ||
        failed "2422.flc digests differ: $(diff <(cut -d' ' -f1-3 "$SHARED/reference/2422.flc.txt") "$WORK/got" | head -2)"
fi

say "the commands left out exit 1 and say why"
while IFS='|' read -r library args; do
    read -r -a argv <<<"$args"
    status=0
    wine "$FLIC" "${argv[@]}" >/dev/null 2>"$WORK/err" || status=$?
    if [ "$status" = 1 ] && grep -q "this build has no $library support" "$WORK/err"; then
        pass "${argv[0]}: no $library support"
    else
        failed "${argv[0]}: exit $status: $(tr -d '\r' <"$WORK/err")"
    fi
done <<'TABLE'
PNG|export demo.flc pages
PNG|stamp demo.flc stamp.png
PNG|sheet demo.flc sheet.png
PNG|create new.flc a.png
PNG|append demo.flc a.png
PNG|insert demo.flc 1 a.png
PNG|replace demo.flc 1 a.png
GIF|gif demo.flc demo.gif
TABLE
run help sheet | grep -q '^Usage: flic sheet' && pass "help still describes them" || failed "help sheet"

finish
