#!/usr/bin/env bash
# A full disk: on a 1 MB tmpfs, made and removed here (root only), every
# command that writes fails with the system's reason, leaves no temporary
# file and no partial output, and the file it edits stays as it was.
set -euo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"

if [ "$(id -u)" != 0 ]; then
    say "SKIP: mounting a small tmpfs needs root"
    exit 0
fi
DISK=$WORK/disk
mkdir -p "$DISK"
mount -t tmpfs -o size=1M flic-full-disk "$DISK"
trap 'umount "$DISK" 2>/dev/null; rm -rf "$WORK"' EXIT

"$FLIC" sample "$WORK/movie.flc" --frames 3 --size 160x120 --quiet
make_png "$WORK/page.png" 160x120
cp "$WORK/movie.flc" "$DISK/movie.flc"
ORIGINAL=$(sha "$DISK/movie.flc")

# fill FREE: leaves FREE bytes of the disk unused (0: full).
fill() {
    rm -f "$DISK/fill"
    dd if=/dev/zero of="$DISK/fill" bs=4k 2>/dev/null || true
    [ "$1" = 0 ] || truncate -s "-$1" "$DISK/fill"
}

# run FREE OUTPUT COMMAND...: must fail for want of space; OUTPUT must not
# exist afterwards ("" when the command edits movie.flc).
run() {
    local free=$1 out=$2 what="${*:3} with $1 bytes free" status=0
    shift 2
    fill "$free"
    "$FLIC" "$@" >"$WORK/out" 2>"$WORK/err" || status=$?
    [ "$status" = 1 ] || failed "$what: exit $status"
    grep -q "No space left on device" "$WORK/err" && pass "$what: $(head -n1 "$WORK/err")" ||
        failed "$what: no reason given: $(head -c 300 "$WORK/err")"
    [ -z "$(temps_in "$DISK")" ] && [ -z "$(find "$DISK" -mindepth 2 -name '.*.flic-*')" ] ||
        failed "$what: temporary files left: $(find "$DISK" -name '.*.flic-*')"
    [ -z "$out" ] || [ ! -e "$DISK/$out" ] || [ -z "$(ls -A "$DISK/$out" 2>/dev/null)" ] ||
        failed "$what: partial output $out"
    [ "$(sha "$DISK/movie.flc")" = "$ORIGINAL" ] || failed "$what: movie.flc changed"
}

say "a full disk: every command"
run 0 new.flc create "$DISK/new.flc" "$WORK/page.png" "$WORK/page.png"
run 0 sample.flc sample "$DISK/sample.flc"
run 0 "" append "$DISK/movie.flc" "$WORK/page.png"
run 0 "" insert "$DISK/movie.flc" 1 "$WORK/page.png"
run 0 "" replace "$DISK/movie.flc" 2 "$WORK/page.png"
run 0 "" delete "$DISK/movie.flc" 2
run 0 pages export "$DISK/movie.flc" "$DISK/pages"
run 0 movie.gif gif "$DISK/movie.flc" "$DISK/movie.gif"
run 0 sheet.png sheet "$DISK/movie.flc" "$DISK/sheet.png"
run 0 stamp.png stamp "$DISK/movie.flc" "$DISK/stamp.png"
run 0 "" pack "$DISK/movie.flc"

say "convert names the file it could not write"
mkdir -p "$WORK/frames"
cp "$WORK/page.png" "$WORK/frames/0001.png" && cp "$WORK/page.png" "$WORK/frames/0002.png"
for conversion in "movie.flc conv.flc" "movie.flc conv.fli" "movie.flc conv.gif" "@frames/%04d.png conv.flc" \
    "@frames/%04d.png conv.gif"; do
    read -r in out <<<"$conversion"
    in=${in/#@/$WORK/}
    [ "${in:0:1}" = / ] || in=$DISK/$in
    run 0 "$out" convert "$in" "$DISK/$out"
    grep -q "^flic: $DISK/$out: .*No space left on device" "$WORK/err" ||
        failed "convert to $out: not named as the file it could not write: $(head -c 300 "$WORK/err")"
done

say "room for the edit's copy and 8 KB: the module's own writes fail"
copy=$((($(stat -c %s "$DISK/movie.flc") + 4095) / 4096 * 4096))
# (a replace writes a frame of the old one's size in its place: it fits; pack
# and convert fail in the packer's writes)
for edit in "append $DISK/movie.flc $WORK/page.png" "insert $DISK/movie.flc 1 $WORK/page.png"; do
    read -r -a argv <<<"$edit"
    run $((copy + 8192)) "" "${argv[@]}"
    grep -q "cannot write the file: No space left on device (FLT_ERR_WRITE)" "$WORK/err" ||
        failed "${argv[0]}: not the module's write that failed: $(cat "$WORK/err")"
done
run 8192 "" pack "$DISK/movie.flc"
run 8192 conv.fli convert "$DISK/movie.flc" "$DISK/conv.fli"
grep -q "^flic: $DISK/conv.fli: packing: cannot write the file: No space left on device" "$WORK/err" ||
    failed "convert: not the packer's write that failed: $(cat "$WORK/err")"
run 8192 pages export "$DISK/movie.flc" "$DISK/pages"

say "with room again, the same commands work"
rm -f "$DISK/fill"
check "export after a failed export" "$FLIC" export "$DISK/movie.flc" "$DISK/pages" --quiet
check "append after a failed append" "$FLIC" append "$DISK/movie.flc" "$WORK/page.png"

finish
