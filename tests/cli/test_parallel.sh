#!/usr/bin/env bash
# export, gif and sheet encode pages on worker threads: the output is the
# same byte for byte whatever the number of threads (FLIC_THREADS=1 is one
# worker beside the loads), and a failing page ends the command with the
# message a walk one page at a time gives, without hanging, and leaves no
# output and no temporary file.
set -euo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"

THREADS="1 3 16"
# run_with N ARGS...: the tool with N encoding threads, stopped if it hangs.
run_with() {
    local n=$1
    shift
    FLIC_THREADS=$n timeout 120 "$FLIC" "$@"
}

# outputs_of N FILE TAG: export, gif and sheet of FILE under $WORK/TAG-N.
outputs_of() {
    local n=$1 file=$2 dir=$WORK/$3-$1
    mkdir -p "$dir"
    run_with "$n" export "$file" "$dir/pages" 2>/dev/null
    run_with "$n" gif "$file" "$dir/all.gif" 2>/dev/null
    run_with "$n" sheet "$file" "$dir/sheet.png" --scale 0.5 --columns 30 2>/dev/null
}

# A long generated file of small pages, so that many pages are in flight,
# and the samples when present (a.fli changes its palette part way).
"$FLIC" sample "$WORK/long.flc" --frames 600 --size 96x64 2>/dev/null
files="$WORK/long.flc"
if have_samples; then files="$files $SAMPLES/2422.flc $SAMPLES/a.fli"; fi

say "the same bytes with 1, 3 and 16 threads"
for f in $files; do
    tag=$(basename "$f")
    for n in $THREADS; do outputs_of "$n" "$f" "$tag"; done
    for n in $THREADS; do
        [ "$n" = 1 ] && continue
        diff -r "$WORK/$tag-1" "$WORK/$tag-$n" >/dev/null && pass "$tag: $n threads write what 1 does" ||
            failed "$tag: $n threads differ from 1: $(diff -rq "$WORK/$tag-1" "$WORK/$tag-$n" | head -3 | tr '\n' ' ')"
    done
done
count=$(ls "$WORK/long.flc-16/pages" | wc -l)
[ "$count" = 600 ] && pass "600 page files" || failed "$count page files"

say "a page that fails to load: the same message whatever the threads, nothing left"
head -c 2500000 "$WORK/long.flc" >"$WORK/cut.flc"
for n in $THREADS; do
    for cmd in export gif sheet; do
        out=$WORK/cut-$cmd-$n
        case $cmd in
        export) args=("$WORK/cut.flc" "$out") ;;
        gif) args=("$WORK/cut.flc" "$out.gif" --quiet) ;;  # no note on the file's speed 0
        sheet) args=("$WORK/cut.flc" "$out.png") ;;
        esac
        status=0
        run_with "$n" "$cmd" "${args[@]}" >/dev/null 2>"$out.err" || status=$?
        [ "$status" = 1 ] && pass "$cmd, $n threads: exit 1" || failed "$cmd, $n threads: exit $status"
    done
done
grep -q "^flic: .*cut.flc: page [0-9]*: .*(FLT_ERR_READ)$" "$WORK/cut-export-1.err" &&
    pass "export names the page: $(cat "$WORK/cut-export-1.err")" || failed "message: $(cat "$WORK/cut-export-1.err")"
for n in $THREADS; do
    for cmd in export gif sheet; do
        cmp -s "$WORK/cut-export-1.err" "$WORK/cut-$cmd-$n.err" && pass "$cmd, $n threads: the same message" ||
            failed "$cmd, $n threads: $(cat "$WORK/cut-$cmd-$n.err")"
    done
done
for n in $THREADS; do
    [ -z "$(ls -A "$WORK/cut-export-$n")" ] && pass "export, $n threads: no page and no temporary file left" ||
        failed "export, $n threads left: $(ls -A "$WORK/cut-export-$n" | head -3 | tr '\n' ' ')"
    [ ! -e "$WORK/cut-gif-$n.gif" ] && [ ! -e "$WORK/cut-sheet-$n.png" ] && pass "no GIF or sheet left, $n threads" ||
        failed "a GIF or sheet was left, $n threads"
done
[ -z "$(temps_in "$WORK")" ] && pass "no temporary GIF or sheet left" || failed "left: $(temps_in "$WORK")"

say "a page that cannot be put in place: the same message whatever the threads, no page left"
for n in $THREADS; do
    mkdir -p "$WORK/blocked-$n/page-0123.png"
    status=0
    run_with "$n" export "$WORK/long.flc" "$WORK/blocked-$n" --force >/dev/null 2>"$WORK/blocked-$n.err" || status=$?
    [ "$status" = 1 ] && grep -q "page-0123.png" "$WORK/blocked-$n.err" && pass "$n threads: exit 1 naming page-0123.png" ||
        failed "$n threads: exit $status: $(cat "$WORK/blocked-$n.err")"
    sed "s/blocked-$n/blocked-1/" "$WORK/blocked-$n.err" | cmp -s "$WORK/blocked-1.err" - && pass "$n threads: the same message" ||
        failed "$n threads: $(cat "$WORK/blocked-$n.err")"
    left=$(ls -A "$WORK/blocked-$n")
    [ "$left" = page-0123.png ] && pass "$n threads: no page and no temporary file left" ||
        failed "$n threads left: $(echo $left | head -c 100)"
done

say "FLIC_THREADS must be a number of threads"
for bad in 0 x 257 -1; do
    status=0
    FLIC_THREADS=$bad "$FLIC" export "$WORK/long.flc" "$WORK/bad" --pages 1 >/dev/null 2>"$WORK/err" || status=$?
    [ "$status" = 1 ] && grep -q "FLIC_THREADS" "$WORK/err" && pass "FLIC_THREADS=$bad refused" ||
        failed "FLIC_THREADS=$bad: exit $status: $(cat "$WORK/err")"
done

finish
