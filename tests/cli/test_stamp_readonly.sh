#!/usr/bin/env bash
# flic stamp and flic info on a file the caller may only read: the stamp
# comes from the file itself, at mode 0444 and, when root runs the test, as
# the user nobody with a temp directory nobody may write to (so no private
# copy of the file can be made).
set -euo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"
require_command stamp

"$FLIC" sample "$WORK/made.flc" --frames 2 --size 64x40 --quiet
"$FLIC" stamp "$WORK/made.flc" "$WORK/want.png"
mkdir "$WORK/ro"
cp "$WORK/made.flc" "$WORK/ro/movie.flc"
chmod 0444 "$WORK/ro/movie.flc"
chmod 0555 "$WORK/ro"

say "stamp of a file at mode 0444"
expect_status 0 "flic stamp" "$FLIC" stamp "$WORK/ro/movie.flc" "$WORK/self.png"
cmp -s "$WORK/want.png" "$WORK/self.png" && pass "the same stamp as the writable file's" || failed "the stamps differ"

say "stamp of another user's read-only file"
if [ "$(id -u)" != 0 ] || ! id nobody >/dev/null 2>&1 || ! command -v runuser >/dev/null || under_wine; then
    say "SKIP: needs root, the user nobody and runuser, natively"
elif ! runuser -u nobody -- test -x "$FLIC"; then
    say "SKIP: nobody may not run $FLIC"
else
    chmod 0755 "$WORK"
    as_nobody() { runuser -u nobody -- env TMPDIR="$WORK/ro" "$@"; }
    as_nobody "$FLIC" stamp "$WORK/ro/movie.flc" - >"$WORK/nobody.png" 2>"$WORK/err" &&
        pass "flic stamp as nobody" || failed "flic stamp as nobody: $(head -c 300 "$WORK/err")"
    cmp -s "$WORK/want.png" "$WORK/nobody.png" && pass "the same stamp" || failed "the stamps differ"
    as_nobody "$FLIC" info "$WORK/ro/movie.flc" 2>&1 | grep -q "^stamp: *64x40" &&
        pass "flic info as nobody names the stamp" || failed "flic info as nobody: no stamp"
fi
chmod 0755 "$WORK/ro"
finish
