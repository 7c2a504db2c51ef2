# cli_lib.bash -- sourced by the tests of the flic tool: arguments, checks,
# a temp dir, and a Python with Pillow when there is one.
# Usage in a test: source "$(dirname "$0")/cli_lib.bash" "$@"

FLIC=${1:?usage: test FLIC_BINARY SHARED_DIR [FILE_OPS_SHIM]}
SHARED=${2:-}
SHIM=${3:-}
SAMPLES="$SHARED/samples"
REFERENCE="$SHARED/reference"
FAILURES=0

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

say() { printf '%s\n' "$*"; }
pass() { printf '  ok   %s\n' "$*"; }
failed() {
    printf '  FAIL %s\n' "$*"
    FAILURES=$((FAILURES + 1))
}
# check DESCRIPTION COMMAND...: the command must succeed.
check() {
    local what=$1
    shift
    if "$@"; then pass "$what"; else failed "$what"; fi
}
# expect_status WANT DESCRIPTION COMMAND...: the command's exit status.
expect_status() {
    local want=$1 what=$2 got=0
    shift 2
    "$@" >"$WORK/out" 2>"$WORK/err" || got=$?
    if [ "$got" = "$want" ]; then pass "$what (exit $got)"; else failed "$what: exit $got, wanted $want: $(head -c 300 "$WORK/err")"; fi
}
# temps_in DIR: the tool's temporary files in DIR, one a line.
temps_in() { find "$1" -maxdepth 1 -name '.*.flic-*' -printf '%f\n'; }
sha() { sha256sum "$1" | cut -d' ' -f1; }
# A PNG page to save: page N of a generated animation.
make_png() {  # OUT.png [WxH]
    local dir
    dir=$(mktemp -d "$WORK/png.XXXX")
    "$FLIC" sample "$dir/s.flc" --frames 3 --size "${2:-64x48}" --quiet &&
        "$FLIC" export "$dir/s.flc" "$dir/p" --pages 2 --quiet && mv "$dir/p/page-0002.png" "$1"
    rm -rf "$dir"
}
have_ffmpeg() { command -v ffmpeg >/dev/null 2>&1; }
have_samples() { [ -n "$SHARED" ] && [ -f "$SAMPLES/2422.flc" ]; }
# Ends the test as skipped without the samples or without Pillow.
require_samples() {
    have_samples && return 0
    say "SKIP: no samples in '$SHARED'"
    exit 0
}
require_pillow() {
    [ -n "$PY" ] && return 0
    say "SKIP: no Python with Pillow"
    exit 0
}
# Whether the tool has COMMAND: a build without an image library (flic.exe)
# says "this build has no PNG support" for the commands that need one.
tool_has() {
    local said
    said=$("$FLIC" "$1" 2>&1 >/dev/null || true)
    [[ $said != *"this build has no"* ]]
}
# Whether the tool is flic.exe through the wrapper that runs it under wine.
under_wine() { [ "$(basename "$FLIC")" = flic-wine ]; }
# Whether the tool is built with AddressSanitizer (whose own memory a
# measurement or a memory limit would take in).
sanitized() { [[ $(nm -D "$FLIC" 2>/dev/null || true) == *__asan_init* ]]; }
# Ends the test as skipped without the preloaded file-operations shim; with
# it, lets a sanitized tool run with the shim loaded first.
require_shim() {
    if [ -z "$SHIM" ] || [ ! -f "$SHIM" ]; then
        say "SKIP: no file-operations shim given"
        exit 0
    fi
    export ASAN_OPTIONS=${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}verify_asan_link_order=0
}
# Ends the test as skipped when the tool lacks COMMAND.
require_command() {
    tool_has "$1" && return 0
    say "SKIP: this flic has no $1 command"
    exit 0
}
finish() {
    if [ "$FAILURES" -ne 0 ]; then
        say "$FAILURES check(s) failed"
        exit 1
    fi
    say "all checks passed"
}

# A Python 3 that can import PIL, or empty.
PY=
for candidate in /usr/bin/python3 python3; do
    if command -v "$candidate" >/dev/null 2>&1 && "$candidate" -c 'import PIL' >/dev/null 2>&1; then
        PY=$candidate
        break
    fi
done
JSONPY=$(command -v /usr/bin/python3 || command -v python3 || true)
