#!/usr/bin/env bash
# Installing: cmake --install into a temporary prefix puts every part in its
# GNU place; the installed flic, moved with its prefix, finds its libraries
# and its module by itself; a program built against the installed headers
# with pkg-config opens and saves files through the installed host; C
# programs on the installed C library (pkg-config flic, flicfilter::flic)
# read pages as the module does, and the examples run; the GIMP plug-in
# lies in the prefix's GIMP plug-in folder.
# Usage: test_install.sh CMAKE BUILD_DIR CXX [CC]
set -euo pipefail
CMAKE=${1:?usage: test_install.sh CMAKE BUILD_DIR CXX [CC]}
BUILD=${2:?}
CXX=${3:?}
CC=${4:-cc}
source "$(dirname "$0")/install_lib.bash"
if ! command -v pkg-config >/dev/null; then
    say "SKIP: no pkg-config"
    exit 0
fi

cache() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD/CMakeCache.txt"; }
LIBDIR=$(cache CMAKE_INSTALL_LIBDIR)
BINDIR=$(cache CMAKE_INSTALL_BINDIR)
INCLUDEDIR=$(cache CMAKE_INSTALL_INCLUDEDIR)
MANDIR=$(cache CMAKE_INSTALL_MANDIR)
# GNUInstallDirs caches the directories below DATAROOTDIR empty when defaulted.
DATAROOTDIR=$(cache CMAKE_INSTALL_DATAROOTDIR)
MANDIR=${MANDIR:-${DATAROOTDIR:-share}/man}

say "cmake --install into a temporary prefix"
"$CMAKE" --install "$BUILD" --prefix "$WORK/first" >"$WORK/install.log"
while read -r path; do
    [ -e "$WORK/first/$path" ] && pass "$path" || failed "$path is not installed"
done <<EOF2
$BINDIR/flic
$LIBDIR/libflicfilter.so
$LIBDIR/libflicpack.so
$LIBDIR/libimgkernel.so
$LIBDIR/libimgkernel.so.0
$LIBDIR/libflichost.so
$LIBDIR/libflichost.so.0
$LIBDIR/libflic.so
$LIBDIR/libflic.so.0
$INCLUDEDIR/flicfilter/flic.h
$INCLUDEDIR/flicfilter/flic_version.h
$LIBDIR/pkgconfig/flic.pc
$INCLUDEDIR/flicfilter/filter/filter_api.h
$INCLUDEDIR/flicfilter/flic/flt_result.h
$INCLUDEDIR/flicfilter/kernel/kernel.h
$INCLUDEDIR/flicfilter/host/flic_host.h
$MANDIR/man1/flic.1
$LIBDIR/pkgconfig/flicfilter.pc
$LIBDIR/cmake/flicfilter/flicfilterConfig.cmake
EOF2
# The player page, in a build that made it (emscripten found): the same files.
if [ -f "$BUILD/web/index.html" ]; then
    for name in index.html player.js flicweb.js; do
        cmp -s "$BUILD/web/$name" "$WORK/first/${DATAROOTDIR:-share}/flicfilter/web/$name" &&
            pass "the player page's $name" || failed "share/flicfilter/web/$name is not the built one"
    done
fi
nm -D --defined-only "$WORK/first/$LIBDIR/libflicfilter.so" "$WORK/first/$LIBDIR/libimgkernel.so" \
      "$WORK/first/$LIBDIR/libflic.so" |
    awk '{print $3}' >"$WORK/exports"
check_interface "$WORK/first/$INCLUDEDIR/flicfilter" "$WORK/exports"
check_headers "$WORK/first/$INCLUDEDIR" "$CC" "$CXX"
if command -v readelf >/dev/null; then
    for binary in "$BINDIR/flic" "$LIBDIR/libflichost.so" "$LIBDIR/libflicfilter.so" "$LIBDIR/libflicpack.so" \
                  "$LIBDIR/libflic.so"; do
        runpath=$(readelf -d "$WORK/first/$binary" | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')
        case $runpath in
            *"$BUILD"*) failed "$binary: run path names the build tree: $runpath" ;;
            '$ORIGIN'*) pass "$binary: run path $runpath" ;;
            *) failed "$binary: run path '$runpath'" ;;
        esac
    done
fi

# Moved, the prefix still works: every path the binaries use is relative.
mv "$WORK/first" "$WORK/moved"
PREFIX=$WORK/moved
FLIC=$PREFIX/$BINDIR/flic

# The GIMP plug-in, where the build has one: in the prefix's GIMP plug-in
# folder, finding the C library of the moved prefix relative to itself.
PLUGIN=lib/gimp/2.0/plug-ins/file-flicfilter/file-flicfilter
if [ -e "$BUILD/gimp/plug-ins/file-flicfilter/file-flicfilter" ]; then
    say "the GIMP plug-in"
    if [ -x "$PREFIX/$PLUGIN" ]; then
        pass "$PLUGIN"
        runpath=$(readelf -d "$PREFIX/$PLUGIN" | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')
        case $runpath in *"$BUILD"*) failed "$PLUGIN: run path names the build tree: $runpath" ;; esac
        lib=$(env -u LD_LIBRARY_PATH ldd "$PREFIX/$PLUGIN" | awk '$1 == "libflic.so.0" { print $3 }')
        [ -n "$lib" ] && [ "$(realpath "$lib")" = "$(realpath "$PREFIX/$LIBDIR/libflic.so.0")" ] &&
            pass "it finds the moved prefix's libflic.so.0" || failed "$PLUGIN links libflic.so.0 from '$lib'"
    else
        failed "$PLUGIN is not installed"
    fi
fi

say "the installed flic, with its prefix moved and no library path"
cd "$WORK"
check_run() {  # description, command...
    local what=$1
    shift
    if env -u LD_LIBRARY_PATH "$@" >"$WORK/out" 2>"$WORK/err"; then pass "$what"; else failed "$what: $(head -c 300 "$WORK/err")"; fi
}
check_run "flic sample" "$FLIC" sample demo.flc --frames 6
check_run "flic info --json" "$FLIC" info --json demo.flc
grep -q '"frames": 6, ' "$WORK/out" && grep -q '"has_stamp": true' "$WORK/out" && pass "6 frames with a stamp" ||
    failed "info: $(cat "$WORK/out")"
check_run "flic sheet" "$FLIC" sheet demo.flc sheet.png
check_run "flic gif" "$FLIC" gif demo.flc demo.gif
check_run "flic framehash" "$FLIC" framehash demo.flc
cp "$WORK/out" "$WORK/hashes"
if command -v man >/dev/null; then
    MANPATH=$PREFIX/$MANDIR man -w flic 2>/dev/null | grep -q "^$PREFIX/" &&
        pass "man flic finds the installed page" || failed "man flic does not find the page"
fi
grep -q '^\.TH FLIC 1 ' "$PREFIX/$MANDIR/man1/flic.1" && pass "flic.1 is a section 1 page" || failed "flic.1 header"

say "a program built against the installed headers with pkg-config"
export PKG_CONFIG_PATH=$PREFIX/$LIBDIR/pkgconfig
cat >"$WORK/probe.cpp" <<'EOF2'
// Opens a file through the installed host, prints what it holds and loads
// every page; then saves page 1 again as a new one-page file.
#include <cstdio>
#include <string>

#include "host/flic_host.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    flichost::Module module;
    std::string error;
    if (!module.load(argv[1], &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    flichost::FlicFile file(module, argv[2]);
    int32_t r = file.open();
    if (r != FLT_SUCCESS) {
        std::fprintf(stderr, "open: %s\n", flichost::resultName(r).c_str());
        return 1;
    }
    std::printf("%s %dx%d %d\n", file.info().formatName(), file.info().width, file.info().height, file.info().frames);
    flichost::Image first, page;
    for (int32_t n = 1; n <= file.info().frames; ++n) {
        r = file.loadPage(n, n == 1 ? &first : &page);
        if (r != FLT_SUCCESS) {
            std::fprintf(stderr, "page %d: %s\n", n, flichost::resultName(r).c_str());
            return 1;
        }
    }
    flichost::SaveOptions options;
    options.stampSource = &first;
    r = flichost::savePage(module, argv[3], first, options);
    std::printf("save %s\n", flichost::resultName(r).c_str());
    return r == FLT_SUCCESS ? 0 : 1;
}
EOF2
flags=$(pkg-config --cflags --libs flicfilter)
module=$(pkg-config --variable=module flicfilter)
case $flags in *"$BUILD"*) failed "pkg-config names the build tree: $flags" ;; esac
# Nothing but what pkg-config gives: no path into the source tree.
if (cd "$WORK" && $CXX -std=c++17 probe.cpp $flags -o probe 2>"$WORK/err"); then
    pass "built with: $flags"
    if LD_LIBRARY_PATH=$PREFIX/$LIBDIR "$WORK/probe" "$module" demo.flc one.flc >"$WORK/out" 2>"$WORK/err"; then
        printf 'FLC 160x120 6\nsave FLT_SUCCESS\n' | cmp -s - "$WORK/out" && pass "probe read 6 pages and saved one" ||
            failed "probe said: $(cat "$WORK/out")"
        head -1 "$WORK/hashes" >"$WORK/want"
        env -u LD_LIBRARY_PATH "$FLIC" framehash one.flc >"$WORK/got" 2>&1
        cmp -s "$WORK/want" "$WORK/got" && pass "the saved file's page is page 1" ||
            failed "saved page: $(cat "$WORK/got")"
    else
        failed "probe failed: $(cat "$WORK/err")"
    fi
else
    failed "probe does not build: $(head -c 600 "$WORK/err")"
fi

say "the C library: programs built with pkg-config flic and with find_package(flicfilter)"
flags=$(pkg-config --cflags --libs flic)
if (cd "$WORK" && $CC -std=c99 -pedantic -Wall -Werror "$TESTS_DIR/libflic/read_pages.c" $flags -o read_pages \
        2>"$WORK/err"); then
    pass "read_pages built with: $flags"
    LD_LIBRARY_PATH=$PREFIX/$LIBDIR bash "$TESTS_DIR/libflic/test_read_pages.sh" "$WORK/read_pages" "$FLIC" \
        >"$WORK/log" 2>&1 && pass "read_pages reads every page as the module does" ||
        failed "installed read_pages: $(grep FAIL "$WORK/log" | head -3)"
else
    failed "read_pages does not build: $(head -c 600 "$WORK/err")"
fi
mkdir "$WORK/examples"
cat >"$WORK/examples/CMakeLists.txt" <<EOF2
cmake_minimum_required(VERSION 3.25)
project(examples C)
find_package(flicfilter 0.1 REQUIRED)
add_executable(flic_read "$TESTS_DIR/../examples/flic_read.c")
add_executable(flic_write "$TESTS_DIR/../examples/flic_write.c")
target_link_libraries(flic_read PRIVATE flicfilter::flic)
target_link_libraries(flic_write PRIVATE flicfilter::flic)
EOF2
if "$CMAKE" -S "$WORK/examples" -B "$WORK/examples/build" -DCMAKE_PREFIX_PATH="$PREFIX" >"$WORK/log" 2>&1 &&
   "$CMAKE" --build "$WORK/examples/build" >>"$WORK/log" 2>&1; then
    pass "the examples built with flicfilter::flic"
    env -u LD_LIBRARY_PATH bash "$TESTS_DIR/libflic/test_examples.sh" "$WORK/examples/build/flic_read" \
        "$WORK/examples/build/flic_write" "$FLIC" >"$WORK/log" 2>&1 && pass "the installed examples run" ||
        failed "installed examples: $(grep FAIL "$WORK/log" | head -3)"
else
    failed "the examples do not build: $(tail -5 "$WORK/log")"
fi

say "the C example host, built with pkg-config flicfilter alone"
flags=$(pkg-config --cflags --libs flicfilter)
if (cd "$WORK" && $CC -std=c99 -pedantic -Wall -Werror "$PREFIX/share/doc/flicfilter/examples/c_host.c" $flags \
        -o c_host_pc 2>"$WORK/err"); then
    pass "c_host built with: $flags"
    LD_LIBRARY_PATH=$PREFIX/$LIBDIR bash "$TESTS_DIR/examples/test_c_host.sh" "$WORK/c_host_pc" "$FLIC" >"$WORK/log" 2>&1 &&
        pass "and it runs" || failed "c_host built with pkg-config: $(grep FAIL "$WORK/log" | head -3)"
else
    failed "c_host does not build with pkg-config: $(head -c 600 "$WORK/err")"
fi

say "the C example host, built with find_package(flicfilter)"
mkdir "$WORK/c_host"
cat >"$WORK/c_host/CMakeLists.txt" <<EOF2
cmake_minimum_required(VERSION 3.25)
project(c_host C)
find_package(flicfilter 0.1 REQUIRED)
add_executable(c_host "$PREFIX/share/doc/flicfilter/examples/c_host.c")
target_link_libraries(c_host PRIVATE flicfilter::flicfilter flicfilter::imgkernel)
EOF2
if "$CMAKE" -S "$WORK/c_host" -B "$WORK/c_host/build" -DCMAKE_PREFIX_PATH="$PREFIX" >"$WORK/log" 2>&1 &&
   "$CMAKE" --build "$WORK/c_host/build" >>"$WORK/log" 2>&1; then
    pass "built against the installed package"
    bash "$TESTS_DIR/examples/test_c_host.sh" "$WORK/c_host/build/c_host" "$FLIC" ||
        failed "the installed C host"
else
    failed "c_host does not build: $(tail -5 "$WORK/log")"
fi

finish
