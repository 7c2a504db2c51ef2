#!/usr/bin/env bash
# The generator's files decode to the images it meant: through `flic
# framehash` (odd width, every kind of palette change, FLC and FLI) and,
# where ffmpeg is installed, through ffmpeg as an independent decoder, the
# ring frame included. ffmpeg is given even widths and FLC only: it puts a
# DELTA_FLC last-pixel byte at the end of its padded line, and widens 6-bit
# colours by bit replication where FLI readers multiply by 4.
#   check_flicgen.sh FLICGEN FLIC
set -euo pipefail
gen=$1 flic=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0

framehash_matches() {  # name, generator arguments...
  local name=$1; shift
  "$gen" "$tmp/$name" "$@" --expect "$tmp/$name.expect" 2>/dev/null
  "$flic" framehash "$tmp/$name" | cut -d' ' -f1-3 > "$tmp/$name.got"
  if cmp -s "$tmp/$name.expect" "$tmp/$name.got"; then
    echo "ok: $name: $(wc -l < "$tmp/$name.got") pages match"
  else
    echo "FAIL: $name: flic framehash differs from the generator's images"; diff "$tmp/$name.expect" "$tmp/$name.got" | head -5
    status=1
  fi
}

framehash_matches odd.flc --size 33x21 --frames 520 --seed 3
framehash_matches small.fli --fli --size 41x30 --frames 520 --seed 4
framehash_matches wide.flc --size 640x48 --frames 30 --seed 5

if command -v ffmpeg >/dev/null; then
  "$gen" "$tmp/ff.flc" --size 64x40 --frames 160 --seed 6 --expect-rgb "$tmp/ff.rgb" 2>/dev/null
  ffmpeg -v error -i "$tmp/ff.flc" -f framemd5 -pix_fmt rgb24 - | grep -v '^#' | awk -F', *' '{print $6}' > "$tmp/ff.got"
  if cmp -s "$tmp/ff.rgb" "$tmp/ff.got"; then
    echo "ok: ffmpeg decodes $(wc -l < "$tmp/ff.got") frames (ring included) as the generator meant"
  else
    echo "FAIL: ffmpeg's frames differ from the generator's"; status=1
  fi
else
  echo "skip: no ffmpeg"
fi
exit $status
