# install_lib.bash -- sourced by the install tests: a temp dir and checks.
# The tests/ folder, for scripts that run others after changing directory.
TESTS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FAILURES=0
say() { printf '%s\n' "$*"; }
pass() { printf '  ok   %s\n' "$*"; }
failed() {
    printf '  FAIL %s\n' "$*"
    FAILURES=$((FAILURES + 1))
}
# A program, natively or (an .exe) under wine: run_raw passes its output
# on as it is, run with DOS line ends removed.
run_raw() {  # binary, args...
    local binary=$1
    shift
    if [[ $binary == *.exe ]]; then wine "$binary" "$@"; else "$binary" "$@"; fi
}
run() { run_raw "$@" | tr -d '\r'; }

# The digests of PAGES.raw (pages of width*height indices + 768 palette
# bytes), as flic framehash prints them.
raw_hashes() {  # raw file, bytes of one page's indices (uses $WORK/split)
    local raw=$1 plane=$2 n=0 piece
    rm -rf "$WORK/split" && mkdir "$WORK/split"
    split -b $((plane + 768)) -d -a 5 "$raw" "$WORK/split/p."
    for piece in "$WORK/split"/p.*; do
        n=$((n + 1))
        printf '%d %s %s\n' $n "$(head -c "$plane" "$piece" | sha256sum | cut -d' ' -f1)" \
            "$(tail -c 768 "$piece" | sha256sum | cut -d' ' -f1)"
    done
}

finish() {
    if [ "$FAILURES" -ne 0 ]; then
        say "$FAILURES check(s) failed"
        exit 1
    fi
    say "all checks passed"
}

# Every function the installed headers declare is exported by one of the
# installed libraries, the libraries export no kernel call the headers do
# not declare (a test hook), and no header but the interface is installed.
# Usage: check_interface INCLUDE_DIR EXPORTS_FILE (one exported name a line)
check_interface() {
    local include=$1 exports=$2 headers declared name missing="" undeclared=""
    headers=$(cd "$include" && find . -type f | sort | tr '\n' ' ')
    [ "$headers" = "./filter/filter_api.h ./flic.h ./flic/flt_result.h ./flic_version.h ./host/flic_host.h ./kernel/kernel.h " ] &&
        pass "installed headers: $headers" || failed "installed headers: $headers"
    declared=$(sed -n 's/^\(FLT\|KRN\|FLIC\)_API .*\<\(\(flt\|krn\|flic_\)[A-Za-z_]*\)(.*/\2/p' \
               "$include/filter/filter_api.h" "$include/kernel/kernel.h" "$include/flic.h")
    for name in $declared; do
        grep -qx "$name" "$exports" || missing="$missing $name"
    done
    [ -z "$missing" ] && pass "every declared entry point and kernel call is exported" ||
        failed "declared, not exported:$missing"
    for name in $(grep '^\(krn\|flic_\)' "$exports"); do
        grep -qx "$name" <<<"$declared" || undeclared="$undeclared $name"
    done
    [ -z "$undeclared" ] && pass "the kernel and the C library export only what their headers declare" ||
        failed "exported, not declared:$undeclared"
}

# Every installed header stands alone and includes what it needs whichever
# way a program names it: <flicfilter/H> with -I<prefix>/include, and the
# module's (those in folders) also as "H" with -I<prefix>/include/flicfilter;
# C headers as C99 (-pedantic), the host's as C++17. Its include guard carries the project's prefix.
# Usage: check_headers INCLUDE_DIR CC CXX   (INCLUDE_DIR: <prefix>/include)
check_headers() {
    local include=$1 cc=$2 cxx=$3 header compile bad=""
    for header in $(cd "$include/flicfilter" && find . -name '*.h' | sed 's|^\./||' | sort); do
        grep -q '^#ifndef FLICFILTER_[A-Z_]*_H$' "$include/flicfilter/$header" &&
            ! grep -q '#pragma once' "$include/flicfilter/$header" || bad="$bad guard:$header"
        case $header in
            host/*) compile="$cxx -std=c++17 -x c++" ;;
            *) compile="$cc -std=c99 -pedantic -x c" ;;
        esac
        # (a declaration after it: an empty unit is not ISO C)
        printf '#include <flicfilter/%s>\ntypedef int unit;\n' "$header" |
            $compile -Wall -Werror -fsyntax-only -I "$include" - 2>>"$WORK/headers.err" || bad="$bad <flicfilter/$header>"
        [[ $header == */* ]] || continue
        printf '#include "%s"\ntypedef int unit;\n' "$header" |
            $compile -Wall -Werror -fsyntax-only -I "$include/flicfilter" - 2>>"$WORK/headers.err" || bad="$bad \"$header\""
    done
    [ -z "$bad" ] && pass "every installed header compiles alone, as <flicfilter/...> (and the module's from include/flicfilter)" ||
        failed "headers:$bad: $(head -c 400 "$WORK/headers.err")"
}
