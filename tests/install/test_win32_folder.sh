#!/usr/bin/env bash
# The Win32 folder: cmake --install of the cross build gives bin/ with
# flic.exe, the module, the host and the kernel, needing no other DLL, lib/
# with their import libraries, a pkg-config file and a CMake package, and
# the interface headers; under wine that flic.exe makes, describes, hashes
# and edits files, and a C host built from the folder alone drives the
# module through its import library.
# Usage: test_win32_folder.sh CMAKE BUILD_DIR [SHARED_DIR]
set -euo pipefail
CMAKE=${1:?usage: test_win32_folder.sh CMAKE BUILD_DIR [SHARED_DIR]}
BUILD=${2:?}
SHARED=${3:-}
source "$(dirname "$0")/install_lib.bash"
export WINEDEBUG=-all

say "cmake --install of the cross build: a folder to zip"
"$CMAKE" --install "$BUILD" --prefix "$WORK/dist" >/dev/null
DIST=$WORK/dist
for file in bin/flic.exe bin/flicfilter.dll bin/flichost.dll bin/imgkernel.dll \
            lib/libflicfilter.dll.a lib/libflichost.dll.a lib/libimgkernel.dll.a \
            lib/pkgconfig/flicfilter.pc lib/cmake/flicfilter/flicfilterConfig.cmake \
            share/doc/flicfilter/examples/c_host.c; do
    [ -f "$DIST/$file" ] && pass "$file" || failed "$file is missing"
done
i686-w64-mingw32-objdump -p "$DIST/bin/flicfilter.dll" "$DIST/bin/imgkernel.dll" |
    sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] //p' >"$WORK/exports"
check_interface "$DIST/include/flicfilter" "$WORK/exports"
# Beyond the folder's own DLLs only system DLLs: no compiler runtime.
others=$(i686-w64-mingw32-objdump -p "$DIST/bin/"*.{exe,dll} | sed -n 's/^\tDLL Name: //p' | sort -u |
         grep -viE '^(flicfilter|flichost|imgkernel|kernel32|msvcrt|bcrypt|user32|advapi32|api-ms-win-.*)\.dll$' || true)
[ -z "$others" ] && pass "no DLL from outside Windows and the folder" || failed "needs: $(echo $others)"

# flic.exe runs from the folder, on files in the working directory.
cd "$WORK"
FLIC=$DIST/bin/flic.exe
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
# Names beyond the ANSI code page: flic.exe takes its arguments in UTF-16,
# the kernel opens UTF-8 names by their wide form.
name=$'\xc3\xa4\xd0\xb6.flc'   # a-umlaut, cyrillic zhe
run sample "$name" --frames 4 2>/dev/null && [ -f "$WORK/$name" ] && pass "sample writes $name" ||
    failed "sample $name: $(cat "$WORK/err"); files: $(ls -A "$WORK" | tr '\n' ' ')"
run info "$name" | grep -q "^file: *$name\$" && pass "info reads it and prints its name" || failed "info $name: $(cat "$WORK/err")"
run delete "$name" 1 2>/dev/null && [ "$(run framehash "$name" | wc -l)" = 3 ] &&
    [ "$(ls -A "$WORK" | grep -c flic-)" = 0 ] && pass "delete edits it in place, no temporary left" ||
    failed "delete $name: $(cat "$WORK/err")"
# The folder itself moved under such a name: the host finds and loads the
# module beside flic.exe.
cp -r "$DIST/bin" "$WORK/b"$'\xd0\xb6'"n"
wine "$WORK/b"$'\xd0\xb6'"n/flic.exe" info demo.flc 2>"$WORK/err" | grep -q '^frames: *24' &&
    pass "flic.exe runs from a folder named b"$'\xd0\xb6'"n" || failed "from b"$'\xd0\xb6'"n: $(cat "$WORK/err")"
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

say "a C host built from the folder alone, as the import libraries are meant to be used"
MINGW_CC=i686-w64-mingw32-gcc
cp "$DIST/share/doc/flicfilter/examples/c_host.c" "$WORK/"
if (cd "$WORK" && $MINGW_CC -std=c99 -Wall -Werror c_host.c -I dist/include/flicfilter -L dist/lib \
        -lflicfilter -limgkernel -o c_host.exe 2>"$WORK/err"); then
    pass "$MINGW_CC c_host.c -I include/flicfilter -L lib -lflicfilter -limgkernel"
    WINEPATH=$(winepath -w "$DIST/bin") bash "$TESTS_DIR/examples/test_c_host.sh" "$WORK/c_host.exe" "$FLIC" "$SHARED" ||
        failed "the C host under wine"
else
    failed "c_host.c does not link: $(head -c 600 "$WORK/err")"
fi

say "the folder's CMake package and pkg-config file, cross"
mkdir "$WORK/pkg"
cat >"$WORK/pkg/CMakeLists.txt" <<EOF2
cmake_minimum_required(VERSION 3.25)
project(c_host C)
find_package(flicfilter 0.1 REQUIRED)
add_executable(c_host "$WORK/c_host.c")
target_link_libraries(c_host PRIVATE flicfilter::flicfilter flicfilter::imgkernel)
EOF2
if "$CMAKE" -S "$WORK/pkg" -B "$WORK/pkg/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$TESTS_DIR/../cmake/mingw-i686.cmake" -DCMAKE_PREFIX_PATH="$DIST" >"$WORK/log" 2>&1 &&
   "$CMAKE" --build "$WORK/pkg/build" >>"$WORK/log" 2>&1; then
    pass "built with find_package(flicfilter)"
    run sample pkg.flc --frames 3 2>/dev/null
    WINEPATH=$(winepath -w "$DIST/bin") wine "$WORK/pkg/build/c_host.exe" pkg.flc pkg-out.flc pkg.raw >"$WORK/log" 2>&1 &&
        pass "and it runs" || failed "the package's C host: $(tail -3 "$WORK/log")"
else
    failed "find_package(flicfilter): $(tail -5 "$WORK/log")"
fi
if command -v pkg-config >/dev/null; then
    module=$(PKG_CONFIG_LIBDIR=$DIST/lib/pkgconfig pkg-config --variable=module flicfilter)
    cflags=$(PKG_CONFIG_LIBDIR=$DIST/lib/pkgconfig pkg-config --cflags flicfilter)
    cflags=${cflags% }
    [ -f "$module" ] && [ -f "${cflags#-I}/filter/filter_api.h" ] && pass "pkg-config: $module, $cflags" ||
        failed "pkg-config: module '$module', cflags '$cflags'"
fi

finish
