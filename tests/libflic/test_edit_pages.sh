#!/usr/bin/env bash
# The library's edits on a path: five edits of 2422.flc stay within 1.2x of
# packing the result and give the pages the module's own edits give; a
# table of edits at the first, a middle and the last page, each copying the
# frames it leaves alone byte for byte; a failed edit leaves the file as it
# was and nothing beside it; FFmpeg and Pillow read the results.
# Usage: test_edit_pages.sh EDIT_PAGES FLIC [SHARED_DIR]
#   EDIT_PAGES and FLIC may be .exe files: they then run under wine.
set -uo pipefail
EDITOR=${1:?usage: test_edit_pages.sh EDIT_PAGES FLIC [SHARED_DIR]}
FLIC=${2:?}
SHARED=${3:-}
source "$(dirname "$0")/../install/install_lib.bash"
export WINEDEBUG=-all
PEER="$(dirname "$0")/../cli/peer_pages.py"
SAMPLES=$SHARED/samples
FILE=$SAMPLES/2422.flc
IMAGES=$SAMPLES/a.fli
SMALL=$SAMPLES/hopper.fli
if [ -z "$SHARED" ] || [ ! -f "$FILE" ] || [ ! -f "$IMAGES" ] || [ ! -f "$SMALL" ]; then
    say "SKIP: no samples in '$SHARED'"
    exit 0
fi
# The module's edits need the tool's PNG input (flic.exe has none).
module_edits=yes
if ! run "$FLIC" export "$IMAGES" "$WORK/png" --pages 10-40 --quiet 2>/dev/null ||
    ! run "$FLIC" export "$SMALL" "$WORK/small" --quiet 2>/dev/null; then
    module_edits=
    say "SKIP (the module's edits): this flic reads no PNG"
fi

fresh() { rm -f "$WORK/$1" && cp "$FILE" "$WORK/$1" && chmod 640 "$WORK/$1"; }
temps_left() { find "$WORK" -maxdepth 1 -name '.*.flic-*' | wc -l; }
pages_of() { run "$FLIC" framehash "$1"; }
frames_of() { run "$EDITOR" --frames "$1"; }
# The tool's edit with the module's frames: EDIT as edit_pages takes it.
module_edit() {  # file, edit
    local f=$1 kind p src n
    IFS=: read -r kind p src n <<<"$2"
    case $kind in
    append) run "$FLIC" append "$f" "$(png "$p" "$src")" --no-pack ;;
    delete) run "$FLIC" delete "$f" "$p" --no-pack ;;
    *) run "$FLIC" "$kind" "$f" "$p" "$(png "$src" "$n")" --no-pack ;;
    esac
}
png() { if [ "$1" = "$SMALL" ]; then echo "$WORK/small/page-0001.png"; else printf '%s/png/page-%04d.png' "$WORK" "$2"; fi; }

say "five edits (replace, append, insert, delete, replace)"
SEQUENCE=(replace:5:$IMAGES:10 append:$IMAGES:20 insert:12:$IMAGES:30 delete:3 replace:1:$IMAGES:40)
fresh lib.flc
if run "$EDITOR" "$WORK/lib.flc" "${SEQUENCE[@]}" 2>"$WORK/err"; then
    cp "$WORK/lib.flc" "$WORK/packed.flc" && run "$FLIC" pack "$WORK/packed.flc" >/dev/null 2>&1
    edited=$(stat -c %s "$WORK/lib.flc") packed=$(stat -c %s "$WORK/packed.flc")
    [ $((edited * 10)) -le $((packed * 12)) ] && pass "$edited bytes, packed $packed: within 1.2x" ||
        failed "$edited bytes where packing makes $packed"
    if [[ $EDITOR != *.exe ]]; then  # Windows keeps access rules, not POSIX modes
        [ "$(stat -c %a "$WORK/lib.flc")" = 640 ] && pass "the mode stays 640" || failed "mode $(stat -c %a "$WORK/lib.flc")"
    fi
    [ "$(temps_left)" = 0 ] && pass "no temporary left" || failed "temporaries left"
    if [ -n "$module_edits" ]; then
        fresh module.flc
        for e in "${SEQUENCE[@]}"; do module_edit "$WORK/module.flc" "$e" 2>/dev/null || failed "module: $e"; done
        cmp -s <(pages_of "$WORK/lib.flc") <(pages_of "$WORK/module.flc") &&
            pass "every page equals the module's edit" || failed "pages differ from the module's edit"
    fi
else
    failed "the edits: $(cat "$WORK/err")"
fi

# Which source frame target frame k (from 0) must be byte for byte, or "-"
# for one written anew: the new page's frame and the one after it.
expected_frame() {  # kind, page, k
    local kind=$1 p=$2 k=$3
    case $kind in
    replace) if [ "$k" -eq $((p - 1)) ] || [ "$k" -eq "$p" ]; then echo -; else echo "$k"; fi ;;
    insert) if [ "$k" -lt $((p - 1)) ]; then echo "$k"; elif [ "$k" -le "$p" ]; then echo -; else echo $((k - 1)); fi ;;
    delete) if [ "$k" -lt $((p - 1)) ]; then echo "$k"; elif [ "$k" -eq $((p - 1)) ]; then echo -; else echo $((k + 1)); fi ;;
    esac
}

say "edits at the first, a middle and the last page"
frames_of "$FILE" >"$WORK/source.frames"
last=$(wc -l <"$WORK/source.frames")
for e in replace:1:$IMAGES:12 replace:14:$IMAGES:13 replace:$last:$IMAGES:14 replace:9:$SMALL:1 \
    insert:1:$IMAGES:15 insert:14:$IMAGES:16 insert:$((last + 1)):$IMAGES:17 append:$SMALL:1 \
    delete:1 delete:14 delete:$last; do
    kind=${e%%:*} p=$(cut -d: -f2 <<<"$e")
    [ "$kind" = append ] && kind=insert p=$((last + 1))
    fresh one.flc
    if ! run "$EDITOR" "$WORK/one.flc" "$e" 2>"$WORK/err"; then
        failed "$e: $(cat "$WORK/err")"
        continue
    fi
    frames_of "$WORK/one.flc" >"$WORK/one.frames"
    wrong=""
    while read -r k digest; do
        want=$(expected_frame "$kind" "$p" "$k")
        [ "$want" = - ] && continue
        [ "$(sed -n "$((want + 1))p" "$WORK/source.frames" | cut -d' ' -f2)" = "$digest" ] || wrong="$wrong $k"
    done <"$WORK/one.frames"
    [ -z "$wrong" ] && pass "$e: the frames left alone are copied" || failed "$e: frames$wrong not copied"
    if [ -n "$module_edits" ]; then
        fresh mod.flc
        module_edit "$WORK/mod.flc" "$e" 2>/dev/null || failed "module: $e"
        cmp -s <(pages_of "$WORK/one.flc") <(pages_of "$WORK/mod.flc") && pass "$e: the module's pages" ||
            failed "$e: pages differ from the module's edit"
    fi
done

say "a failed edit leaves the file as it was"
head -c 10000 "$FILE" >"$WORK/cut.flc"
fresh whole.flc
before_cut=$(sha256sum <"$WORK/cut.flc") before_whole=$(sha256sum <"$WORK/whole.flc")
for case in "cut.flc replace:20:$IMAGES:10" "cut.flc delete:20" "whole.flc delete:$((last + 1))" \
    "whole.flc insert:0:$IMAGES:10" "whole.flc replace:1:$WORK/none.fli:1"; do
    read -r name e <<<"$case"
    if run "$EDITOR" "$WORK/$name" "$e" 2>/dev/null; then failed "$name $e succeeded"; else pass "$name $e fails"; fi
done
if run "$FLIC" sample "$WORK/full.flc" --frames 4000 --size 8x8 --quiet 2>/dev/null; then
    before_full=$(sha256sum <"$WORK/full.flc")
    run "$EDITOR" "$WORK/full.flc" append:$SMALL:1 2>"$WORK/err"
    grep -q "(-10)" "$WORK/err" && [ "$(sha256sum <"$WORK/full.flc")" = "$before_full" ] &&
        pass "an append to 4000 pages: FLIC_E_FULL, the file as it was" || failed "append to 4000 pages: $(cat "$WORK/err")"
    run "$EDITOR" "$WORK/full.flc" delete:4000 append:$SMALL:1 && [[ $(run "$FLIC" info "$WORK/full.flc") == *"frames:       4000"* ]] &&
        pass "4000 pages after a delete and an append" || failed "delete and append at 4000 pages"
fi
[ "$(sha256sum <"$WORK/cut.flc")" = "$before_cut" ] && [ "$(sha256sum <"$WORK/whole.flc")" = "$before_whole" ] &&
    pass "the files are as they were" || failed "a failed edit changed a file"
[ "$(temps_left)" = 0 ] && pass "no temporary left" || failed "temporaries left"

say "speed and pack"
fresh timed.flc
if run "$EDITOR" "$WORK/timed.flc" speed:40 pack; then
    [[ $(run "$FLIC" info "$WORK/timed.flc") == *"delay:        40 ms"* ]] && pass "speed 40 ms" || failed "speed not set"
    cmp -s <(pages_of "$WORK/timed.flc") <(pages_of "$FILE") && pass "packed: the same pages" || failed "packed pages differ"
else
    failed "speed:40 pack"
fi

PY=""
for candidate in python3; do
    command -v $candidate >/dev/null && $candidate -c 'import PIL' 2>/dev/null && PY=$candidate
done
if command -v ffmpeg >/dev/null 2>&1 && [ -f "$WORK/lib.flc" ]; then
    say "FFmpeg decodes the edited file to its pages, then page 1 again"
    pages_of "$WORK/lib.flc" >"$WORK/pages"
    python3 "$PEER" ffmpeg "$WORK/lib.flc" 320 200 >"$WORK/peer"
    n=$(wc -l <"$WORK/pages")
    cmp -s <(head -n "$n" "$WORK/peer") "$WORK/pages" && pass "FFmpeg: $n pages" || failed "FFmpeg's pages differ"
    cmp -s <(sed -n "$((n + 1))p" "$WORK/peer" | cut -d' ' -f2-) <(head -1 "$WORK/pages" | cut -d' ' -f2-) &&
        pass "FFmpeg: the ring frame shows page 1" || failed "FFmpeg: the ring frame"
else
    say "SKIP: no ffmpeg"
fi
if [ -n "$PY" ] && [ -f "$WORK/lib.flc" ]; then
    say "Pillow decodes the edited file to the same index planes"
    "$PY" "$PEER" pillow "$WORK/lib.flc" 320 200 | cut -d' ' -f1,2 >"$WORK/peer"
    cmp -s "$WORK/peer" <(pages_of "$WORK/lib.flc" | cut -d' ' -f1,2) && pass "Pillow: the same index planes" ||
        failed "Pillow's index planes differ"
else
    say "SKIP: no Python with Pillow"
fi
finish
