#!/usr/bin/env bash
# The Win32 folder: cmake --install of the cross build gives bin/ with
# flic.exe, the module, the host and the kernel, needing no other DLL, lib/
# with their import libraries, a pkg-config file and a CMake package, and
# the interface headers; under wine that flic.exe makes, describes, hashes
# and edits files, its image commands write the same files as the native
# tool, a C host built from the folder alone drives the module through
# its import library (also linked as pkg-config says), and a C program
# built MSVC-style (clang-cl, lld-link) links the DLLs' .lib files.
# Usage: test_win32_folder.sh CMAKE BUILD_DIR [SHARED_DIR [NATIVE_FLIC]]
set -euo pipefail
CMAKE=${1:?usage: test_win32_folder.sh CMAKE BUILD_DIR [SHARED_DIR [NATIVE_FLIC]]}
BUILD=${2:?}
SHARED=${3:-}
NATIVE=${4:-}
source "$(dirname "$0")/install_lib.bash"
export WINEDEBUG=-all

say "cmake --install of the cross build: a folder to zip"
"$CMAKE" --install "$BUILD" --prefix "$WORK/dist" >/dev/null
DIST=$WORK/dist
for file in bin/flic.exe bin/flicfilter.dll bin/flichost.dll bin/imgkernel.dll \
            lib/libflicfilter.dll.a lib/libflichost.dll.a lib/libimgkernel.dll.a \
            lib/pkgconfig/flicfilter.pc lib/cmake/flicfilter/flicfilterConfig.cmake \
            share/doc/flicfilter/examples/c_host.c \
            bin/flic.dll lib/libflic.dll.a lib/flic.def lib/pkgconfig/flic.pc include/flicfilter/flic.h \
            lib/flic.lib lib/flicfilter.lib lib/flicfilter.def lib/imgkernel.lib lib/imgkernel.def; do
    [ -f "$DIST/$file" ] && pass "$file" || failed "$file is missing"
done
i686-w64-mingw32-objdump -p "$DIST/bin/flicfilter.dll" "$DIST/bin/imgkernel.dll" "$DIST/bin/flic.dll" |
    sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] //p' >"$WORK/exports"
check_interface "$DIST/include/flicfilter" "$WORK/exports"
check_headers "$DIST/include" i686-w64-mingw32-gcc i686-w64-mingw32-g++
# Beyond the folder's own DLLs only system DLLs: no compiler runtime.
others=$(i686-w64-mingw32-objdump -p "$DIST/bin/"*.{exe,dll} | sed -n 's/^\tDLL Name: //p' | sort -u |
         grep -viE '^(flicfilter|flichost|imgkernel|flic|kernel32|ntdll|msvcrt|bcrypt|user32|advapi32|api-ms-win-.*)\.dll$' || true)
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
run export "$name" "pages-${name%.flc}" 2>/dev/null && [ -f "$WORK/pages-${name%.flc}/page-0003.png" ] &&
    pass "export writes into pages-${name%.flc}" || failed "export $name: $(cat "$WORK/err")"
run gif "$name" "$name.gif" 2>/dev/null && run convert "$name.gif" "from-$name" 2>/dev/null &&
    [ "$(run framehash "from-$name" | cut -d' ' -f2)" = "$(run framehash "$name" | cut -d' ' -f2)" ] &&
    pass "gif and convert back: the same pages" || failed "gif / convert $name: $(cat "$WORK/err")"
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

say "the image commands give the files the native flic gives"
# The same commands in two folders, one run by flic.exe and one by the
# native tool (when it is built), whose files must be byte for byte alike.
mkdir "$WORK/win" "$WORK/native"
# An RGB image of thousands of colours, which create quantises (a PNG made
# with Python's zlib alone).
python3 - "$WORK/rgb.png" <<'PYEOF'
import struct, sys, zlib
w, h = 160, 120
rows = b"".join(b"\0" + bytes(v for x in range(w) for v in (x * 3 % 256, (x + 2 * y) % 256, x * y // 7 % 256))
                for y in range(h))
chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                              chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PYEOF
for dir in win native; do
    cp demo.flc "$WORK/$dir/demo.flc" && cp demo.flc "$WORK/$dir/edit.flc" && cp "$WORK/rgb.png" "$WORK/$dir/"
done
[ -x "$NATIVE" ] || say "  (no native flic at '$NATIVE': flic.exe's results are not compared)"
while read -r line; do
    read -r -a argv <<<"$line"
    (cd "$WORK/win" && run "${argv[@]}" >/dev/null) && pass "flic.exe $line" ||
        failed "flic.exe $line: $(tr -d '\r' <"$WORK/err")"
    [ -x "$NATIVE" ] && (cd "$WORK/native" && "$NATIVE" "${argv[@]}" >/dev/null 2>&1)
done <<'TABLE'
export demo.flc pages
stamp demo.flc stamp.png
sheet demo.flc sheet.png --columns 5
gif demo.flc demo.gif --delay 80
create new.flc pages/page-0001.png pages/page-0007.png pages/page-0024.png
create sheet.flc sheet.png
create rgb.flc rgb.png pages/page-0002.png
create dither.flc rgb.png --dither --no-stamp
append edit.flc pages/page-0003.png
insert edit.flc 2 rgb.png
replace edit.flc 1 rgb.png --stamp --dither
delete edit.flc last
convert demo.gif fromgif.flc
convert demo.flc small.fli
convert rgb.flc frame-%04d.png
TABLE
if [ -x "$NATIVE" ]; then
    diff -r "$WORK/native" "$WORK/win" >"$WORK/diff" 2>&1 &&
        pass "every file alike: $(cd "$WORK/win" && find . -type f | wc -l) files" ||
        failed "files differ: $(head -5 "$WORK/diff")"
fi

say "a C host built from the folder alone, as the import libraries are meant to be used"
MINGW_CC=i686-w64-mingw32-gcc
cp "$DIST/share/doc/flicfilter/examples/c_host.c" "$WORK/"
if (cd "$WORK" && $MINGW_CC -std=c99 -Wall -Werror c_host.c -I dist/include -L dist/lib \
        -lflicfilter -limgkernel -o c_host.exe 2>"$WORK/err"); then
    pass "$MINGW_CC c_host.c -I include -L lib -lflicfilter -limgkernel"
    WINEPATH=$(winepath -w "$DIST/bin") bash "$TESTS_DIR/examples/test_c_host.sh" "$WORK/c_host.exe" "$FLIC" "$SHARED" ||
        failed "the C host under wine"
else
    failed "c_host.c does not link: $(head -c 600 "$WORK/err")"
fi

say "C programs on the C library, built from the folder alone through its import library"
built=1
for source in tests/libflic/read_pages.c examples/flic_read.c examples/flic_write.c; do
    exe=$(basename "$source" .c).exe
    (cd "$WORK" && $MINGW_CC -std=c99 -pedantic -Wall -Werror "$TESTS_DIR/../$source" -I dist/include -L dist/lib \
        -lflic -o "$exe" 2>"$WORK/err") || { built=0; failed "$source does not link: $(head -c 600 "$WORK/err")"; }
done
if [ $built = 1 ]; then
    pass "$MINGW_CC read_pages.c flic_read.c flic_write.c -I include -L lib -lflic"
    WINEPATH=$(winepath -w "$DIST/bin") bash "$TESTS_DIR/libflic/test_read_pages.sh" "$WORK/read_pages.exe" "$FLIC" \
        "$SHARED" >"$WORK/log" 2>&1 && pass "read_pages.exe reads every page as the module does" ||
        failed "read_pages.exe: $(grep FAIL "$WORK/log" | head -3)"
    WINEPATH=$(winepath -w "$DIST/bin") bash "$TESTS_DIR/libflic/test_examples.sh" "$WORK/flic_read.exe" \
        "$WORK/flic_write.exe" "$FLIC" >"$WORK/log" 2>&1 && pass "the examples run under wine" ||
        failed "the examples under wine: $(grep FAIL "$WORK/log" | head -3)"
fi

say "a C program built MSVC-style from the folder: clang-cl and lld-link, the DLLs' .lib files"
# No MSVC runtime is at hand: the program takes the little it needs from
# msvcrt.dll (wine's), through an import library made here from a .def,
# and has its own entry point.
CLANG_CL=$(command -v clang-cl || command -v clang-cl-14 || true)
LLD_LINK=$(command -v lld-link || command -v lld-link-14 || true)
if [ -z "$CLANG_CL" ] || [ -z "$LLD_LINK" ]; then
    say "  SKIP: no clang-cl or lld-link"
else
    mkdir "$WORK/msvc"
    cp "$TESTS_DIR/install/msvc_probe.c" "$WORK/msvc/"
    printf 'LIBRARY msvcrt.dll\nEXPORTS\n%s\n' "$(printf '    %s\n' printf malloc free exit __getmainargs memset memcpy)" \
        >"$WORK/msvc/msvcrt.def"
    if (cd "$WORK/msvc" && "$LLD_LINK" /nologo /def:msvcrt.def /machine:x86 /out:msvcrt.lib &&
        "$CLANG_CL" --target=i686-pc-windows-msvc /nologo /c /X /Zl /GS- /W4 /WX -I../dist/include /Fomsvc_probe.obj \
            -- msvc_probe.c &&
        "$LLD_LINK" /nologo /nodefaultlib /entry:probeStart /subsystem:console /libpath:../dist/lib msvc_probe.obj \
            flic.lib flicfilter.lib imgkernel.lib msvcrt.lib /out:msvc_probe.exe) >"$WORK/log" 2>&1; then
        pass "clang-cl msvc_probe.c; lld-link msvc_probe.obj flic.lib flicfilter.lib imgkernel.lib msvcrt.lib"
        want=$(run info --json demo.flc | sed -n 's/.*"width": \([0-9]*\), "height": \([0-9]*\), .*"frames": \([0-9]*\), .*"delay_ms": \([0-9]*\),.*/\1x\2, \3 pages, \4 ms; fltInfo: \3 pages/p')
        version=$(sed -n 's/^project(flicfilter VERSION \([0-9.]*\) .*/\1/p' "$TESTS_DIR/../CMakeLists.txt")
        got=$(WINEPATH=$(winepath -w "$DIST/bin") wine "$WORK/msvc/msvc_probe.exe" demo.flc msvc.flc 2>"$WORK/err" |
              tr -d '\r')
        [ -n "$want" ] && [ "$got" = "$want; $version $version" ] && pass "under wine: $got" ||
            failed "msvc_probe.exe says '$got', not '$want; $version $version': $(head -c 300 "$WORK/err")"
        [ "$(run framehash msvc.flc)" = "$(cat "$WORK/hashes")" ] && pass "and the file it wrote has the same pages" ||
            failed "msvc.flc: $(run framehash msvc.flc | head -2)"
    else
        failed "the MSVC-style build: $(tail -5 "$WORK/log")"
    fi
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
    flags=$(PKG_CONFIG_LIBDIR=$DIST/lib/pkgconfig pkg-config --cflags --libs flicfilter)
    [ -f "$module" ] && pass "pkg-config: module $module" || failed "pkg-config: module '$module'"
    # The C host linked with what pkg-config gives, and nothing else.
    if (cd "$WORK" && $MINGW_CC -std=c99 -pedantic -Wall -Werror c_host.c $flags -o c_host_pc.exe 2>"$WORK/err"); then
        pass "$MINGW_CC c_host.c $flags"
        WINEPATH=$(winepath -w "$DIST/bin") bash "$TESTS_DIR/examples/test_c_host.sh" "$WORK/c_host_pc.exe" "$FLIC" \
            >"$WORK/log" 2>&1 && pass "and it runs" || failed "c_host_pc.exe: $(grep FAIL "$WORK/log" | head -3)"
    else
        failed "c_host.c does not link with pkg-config: $(head -c 600 "$WORK/err")"
    fi
fi

finish
