#!/usr/bin/env bash
# The command line: usage errors exit 2 with a usage text, help exits 0 and
# describes every command with an example and the exit codes.
set -euo pipefail
source "$(dirname "$0")/cli_lib.bash" "$@"

say "usage errors exit 2 and show a usage text"
while IFS='|' read -r what args; do
    read -r -a argv <<<"$args"
    if [ -n "$args" ] && ! tool_has "${argv[0]}"; then
        say "  skip $what: this flic has no ${argv[0]} command"
        continue
    fi
    expect_status 2 "$what" "$FLIC" "${argv[@]}"
    grep -q "^Usage: " "$WORK/err" || failed "$what: no usage text on stderr"
done <<'TABLE'
no command|
unknown command|frobnicate x.flc
info without a file|info
info with an unknown option|info --yaml x.flc
export without OUTDIR|export x.flc
export with a bad range|export x.flc out --pages 5-x
export with a backwards range|export x.flc out --pages 5-2
export --pages without a value|export x.flc out --pages
framehash with a bad shift|framehash --palette-shift 9 x.flc
stamp without OUT.png|stamp x.flc
create without images|create out.flc
insert with a page that is no number|insert x.flc two y.png
replace with page 0|replace x.flc 0 y.png
delete without a page|delete x.flc
help for an unknown command|help frobnicate
sheet without OUT.png|sheet x.flc
sheet with a bad scale|sheet x.flc out.png --scale -1
gif with three files|gif x.flc a.gif b.gif
sample without OUT.flc|sample
sample with a size that is no WxH|sample out.flc --size 100
sample with zero frames|sample out.flc --frames 0
sample too large|sample out.flc --size 65535x65535
TABLE

say "help: overview and per-command pages, exit 0"
for how in "--help" "help" "-h"; do
    expect_status 0 "flic $how" "$FLIC" $how
    cp "$WORK/out" "$WORK/overview"
done
# The tool's own list of its commands, every one documented in every build.
expect_status 0 "flic help --names" "$FLIC" help --names
commands=$(tr -d '\r' <"$WORK/out")
[ -n "$commands" ] || failed "help --names lists no command"
for command in $commands; do
    grep -q "^  $command " "$WORK/overview" && pass "overview lists $command" || failed "overview lacks $command"
    grep -q "e.g. flic $command " "$WORK/overview" && pass "overview has an example of $command" ||
        failed "overview lacks an example of $command"
    expect_status 0 "flic help $command" "$FLIC" help "$command"
    grep -q "^Usage: flic $command" "$WORK/out" || failed "help $command: no usage line"
    grep -q "^Example:" "$WORK/out" || failed "help $command: no example"
    grep -q "0 success; 1 failure" "$WORK/out" || failed "help $command: no exit codes"
    synopsis=$(head -1 "$WORK/out" | tr -d '\r')
    expect_status 0 "flic $command --help" "$FLIC" "$command" --help
    tool_has "$command" || continue
    expect_status 2 "flic $command with an unknown option" "$FLIC" "$command" --no-such-option
    [ "$(sed -n 2p "$WORK/err" | tr -d '\r')" = "$synopsis" ] || failed "$command: its usage error lacks '$synopsis'"
done
grep -q "2 usage error" "$WORK/overview" && pass "overview states the exit codes" || failed "overview lacks exit codes"

say "the manual page has an entry for every command, and only for those"
MANUAL=$(dirname "$0")/../../docs/flic.1
# The first word of each tagged paragraph under COMMANDS.
awk '/^\.SH COMMANDS/ { on = 1; next } /^\.SH/ { on = 0 }
     on && tagged { sub(/^\.B[IR]? +"?/, ""); split($0, word, /[ "]/); print word[1] }
     { tagged = on && /^\.TP/ }' "$MANUAL" >"$WORK/manual"
for command in $commands; do
    grep -qx "$command" "$WORK/manual" && pass "flic.1 describes $command" || failed "flic.1 lacks $command"
done
while read -r entry; do
    case " help \\-\\-version $(echo $commands) " in
        *" $entry "*) ;;
        *) failed "flic.1 describes $entry, which flic does not have" ;;
    esac
done <"$WORK/manual"

say "the manual page's synopsis of each command is its help's"
# Each tagged paragraph's first line as text: a font macro's arguments run
# together, font changes and escapes dropped.
"$JSONPY" - "$MANUAL" >"$WORK/synopses" <<'PYEOF'
import re, shlex, sys
lines, on = open(sys.argv[1]).read().split("\n"), False
for i, line in enumerate(lines):
    if line.startswith(".SH"):
        on = line.startswith(".SH COMMANDS")
    elif on and line == ".TP":
        macro, _, rest = lines[i + 1].partition(" ")
        words = shlex.split(rest.replace("\\", "\\\\"))
        text = ("" if re.fullmatch(r"\.[BIR]{2}", macro) else " ").join(words)
        text = re.sub(r"\\f[BIRP]", "", text)
        print(text.replace("\\-", "-").replace("\\(mu", "x").replace("\\&", ""))
PYEOF
for command in $commands; do
    "$FLIC" help "$command" >"$WORK/out"
    synopsis=$(head -1 "$WORK/out" | tr -d '\r' | sed 's/^Usage: //; s/flic //g')
    manual=$(grep "^$command " "$WORK/synopses" | head -1)
    [ "$manual" = "$synopsis" ] && pass "flic.1: $synopsis" || failed "flic.1 has '$manual' for '$synopsis'"
done

finish
