#!/usr/bin/env bash
# Hostile files: every file of samples/bad through flic info and flic export
# (decode, without PNG support) ends with exit 0 or 1 (never a crash or a
# hang) within 10 s, and a failure always says which code. Under the
# sanitizers, no report either.
set -euo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"

if [ -z "$SHARED" ] || [ ! -d "$SAMPLES/bad" ]; then
    say "SKIP: no samples/bad in '$SHARED'"
    exit 0
fi

# A tool without PNG support decodes every page instead of exporting it.
pages=export
tool_has export || pages=decode
say "info and $pages on every file of samples/bad: exit 0 or 1 within 10 s"
count=0
for file in "$SAMPLES"/bad/*; do
    name=$(basename "$file")
    for command in info $pages; do
        args=("$file")
        [ "$command" = export ] && args+=("$WORK/out-$name.pages")
        status=0
        timeout -s KILL 10 "$FLIC" "$command" "${args[@]}" >/dev/null 2>"$WORK/err" || status=$?
        # A sanitizer build reports faults with exit 1 too.
        if grep -q -E 'Sanitizer|runtime error' "$WORK/err"; then
            failed "$command $name: sanitizer report: $(grep -m1 -E 'Sanitizer|runtime error' "$WORK/err")"
            continue
        fi
        case $status in
        0) ;;
        1)
            # A failure is reported in the tool's format, with a code.
            grep -q "^flic: .*: .*(.*)$" "$WORK/err" || failed "$command $name: exit 1 without a coded message: $(head -c 200 "$WORK/err")"
            ;;
        137) failed "$command $name: killed after 10 s" ;;
        *) failed "$command $name: exit $status $(head -c 200 "$WORK/err")" ;;
        esac
    done
    count=$((count + 1))
done
pass "$count files checked"

finish
