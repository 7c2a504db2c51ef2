#!/usr/bin/env bash
# flic check: sound files pass (a size a byte off is a note), a cut file is
# reported at the frame the cut falls in (and info says it is cut short),
# several files are each reported,
# --json gives the same findings, and every file of the hostile corpus is
# reported as damaged at an offset inside it.
set -euo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"
require_samples

say "sound files"
for name in 2422.flc a.fli; do
    expect_status 0 "check $name" "$FLIC" check "$SAMPLES/$name"
    grep -q "$name: no damage found" "$WORK/out" && pass "$name: no damage found" || failed "$name: $(cat "$WORK/out")"
done
expect_status 0 "check hopper.fli, whose sizes count a byte past the file" "$FLIC" check "$SAMPLES/hopper.fli"
grep -q "hopper.fli: note: header: ends 1 byte early: size field says 16,910, file holds 16,909" "$WORK/out" &&
    pass "hopper.fli: a note on the header's size" || failed "hopper.fli: $(cat "$WORK/out")"

say "a file cut at 10,000 bytes, beside a sound one"
head -c 10000 "$SAMPLES/2422.flc" >"$WORK/cut.flc"
expect_status 1 "check cut.flc 2422.flc" "$FLIC" check "$WORK/cut.flc" "$SAMPLES/2422.flc"
tr -d '\r' <"$WORK/out" >"$WORK/lines"
while IFS= read -r line; do
    grep -qxF "$line" "$WORK/lines" && pass "says: $line" || failed "lacks: $line; said: $(cat "$WORK/lines")"
done <<EOF2
$WORK/cut.flc: header: ends 4,572 bytes early: size field says 14,572, file holds 10,000
$WORK/cut.flc: frame 9 (page 10) at offset 9,814: ends 68 bytes early: size field says 254, file holds 186, inside its DELTA_FLC
$SAMPLES/2422.flc: no damage found
EOF2
expect_status 0 "info of the cut file" "$FLIC" info "$WORK/cut.flc" "$SAMPLES/2422.flc"
[ "$(grep -c '^cut short:' "$WORK/out")" = 1 ] &&
    grep -q '^cut short: *the file holds 10000 bytes, 4572 fewer than its header says (14572)' "$WORK/out" &&
    pass "info says the cut file is cut short, and only that one" || failed "info: $(cat "$WORK/out")"
"$FLIC" info --json "$WORK/cut.flc" "$SAMPLES/2422.flc" | grep -o '"short_by": [0-9]*' | tr '\n' ' ' >"$WORK/short"
[ "$(cat "$WORK/short")" = '"short_by": 4572 "short_by": 0 ' ] && pass "info --json: short_by" ||
    failed "info --json: $(cat "$WORK/short")"
expect_status 1 "check of a missing file, and a sound one" "$FLIC" check "$WORK/missing.flc" "$SAMPLES/2422.flc"
grep -q "missing.flc: cannot open it" "$WORK/err" && grep -q "no damage found" "$WORK/out" &&
    pass "the missing file is reported, the other checked" || failed "$(cat "$WORK/err" "$WORK/out")"

if [ -n "$JSONPY" ]; then
    say "--json"
    expect_status 1 "check --json" "$FLIC" check --json "$WORK/cut.flc" "$SAMPLES/hopper.fli"
    "$JSONPY" - "$WORK/out" <<'PY' && pass "--json: one object per file, the same findings" || failed "--json: $(cat "$WORK/out")"
import json, sys
cut, hopper = [json.loads(line) for line in open(sys.argv[1])]
assert cut["damaged"] is True and not hopper["damaged"], (cut, hopper)
frame = [d for d in cut["damage"] if d["kind"] == "frame_cut"][0]
assert (frame["frame"], frame["page"], frame["offset"], frame["declared"], frame["held"], frame["chunk_type"]) == \
    (9, 10, 9814, 254, 186, 7), frame
assert all(d["harmless"] for d in hopper["damage"]) and len(hopper["damage"]) == 2, hopper
PY
fi

if [ -n "$JSONPY" ]; then
    say "info --frames: every frame and sub-chunk, as the bytes say"
    expect_status 0 "info --json --frames 2422.flc" "$FLIC" info --json --frames "$SAMPLES/2422.flc"
    "$JSONPY" - "$WORK/out" "$SAMPLES/2422.flc" <<'PY' && pass "info --frames lists the file's chunks" ||
import json, struct, sys
listed = json.loads(open(sys.argv[1]).read())["chunks"]
data = open(sys.argv[2], "rb").read()
walked, at = [], struct.unpack_from("<I", data, 80)[0]
while at < len(data):
    size, kind, count = struct.unpack_from("<IHH", data, at)
    subs, p = [], at + 16
    for _ in range(count):
        csize, ckind = struct.unpack_from("<IH", data, p)
        subs.append((ckind, p, csize))
        p += csize
    walked.append((at, size, subs))
    at += size
names = {4: "COLOR_256", 7: "DELTA_FLC", 15: "BYTE_RUN", 18: "PSTAMP", 16: "FLI_COPY"}
got = [(f["offset"], f["size"], [(c["type"], c["offset"], c["size"]) for c in f["chunks"]]) for f in listed]
want = [(a, s, [(names[k], o, z) for k, o, z in subs]) for a, s, subs in walked]
assert got == want and len(got) == 28, (got[:3], want[:3])
PY
        failed "info --frames: $(head -c 300 "$WORK/out")"
    expect_status 0 "info --frames, as text" "$FLIC" info --frames "$SAMPLES/2422.flc"
    grep -Eq '^  frame 0 +FRAME +offset 2906 +size 3602 +sub-chunks 3' "$WORK/out" &&
        grep -Eq '^    PSTAMP +offset 2922 +size 512' "$WORK/out" && pass "info --frames: frame 0 and its stamp" ||
        failed "info --frames: $(head -c 600 "$WORK/out")"
fi

say "the hostile corpus: each file damaged, at offsets inside it"
[ -n "$JSONPY" ] || { say "SKIP: no Python to read --json"; finish; exit 0; }
for bad in "$SAMPLES"/bad/*; do
    name=$(basename "$bad")
    got=0
    "$FLIC" check --json "$bad" >"$WORK/out" 2>"$WORK/err" || got=$?
    [ "$got" = 1 ] || { failed "$name: exit $got"; continue; }
    "$JSONPY" - "$WORK/out" "$(stat -c %s "$bad")" <<'PY' && pass "$name: damaged, where it is" ||
import json, sys
found = json.loads(open(sys.argv[1]).read())
assert found["damaged"] and found["damage"], found
assert all(0 <= d["offset"] < int(sys.argv[2]) for d in found["damage"]), found
PY
        failed "$name: $(head -c 300 "$WORK/out")"
done

finish
