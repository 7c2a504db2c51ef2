# install_lib.bash -- sourced by the install tests: a temp dir and checks.
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FAILURES=0
say() { printf '%s\n' "$*"; }
pass() { printf '  ok   %s\n' "$*"; }
failed() {
    printf '  FAIL %s\n' "$*"
    FAILURES=$((FAILURES + 1))
}
finish() {
    if [ "$FAILURES" -ne 0 ]; then
        say "$FAILURES check(s) failed"
        exit 1
    fi
    say "all checks passed"
}
