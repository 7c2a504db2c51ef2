#!/usr/bin/env bash
# Checks that the module exports exactly its entry points: on Windows by
# name and ordinal from the DLL's export table, elsewhere by dynamic symbol.
set -euo pipefail
lib=$1
if [[ $lib == *.dll ]]; then
  table=$(i686-w64-mingw32-objdump -p "$lib")
  # Lines "[ n] name" of the name table give ordinal - base and the name.
  base=$(sed -n 's/^Ordinal Base[[:space:]]*\([0-9]*\)/\1/p' <<<"$table" | head -1)
  got=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$table" |
        sed -n 's/^[[:space:]]*\[ *\([0-9]*\)\] \(.*\)$/\1 \2/p' |
        while read -r idx name; do echo "$((idx + base)) $name"; done | sort -n)
  want=$'1 DllMain\n100 fltInfo\n101 fltLoad\n102 fltSave\n103 fltGetStamp\n104 fltDeletePage\n105 fltFreeData'
  # No ordinal between 2 and 99 may be assigned.
  addr=$(sed -n '/Export Address Table/,/^$/p' <<<"$table" | sed -n 's/.*+base\[ *\([0-9]*\)\].*/\1/p' | sort -n | tr '\n' ' ')
  if [[ $addr != "1 100 101 102 103 104 105 " ]]; then
    echo "ordinals in the export address table: $addr"; exit 1
  fi
else
  got=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TW]$/ {print $3}' | grep -v '^_' | sort)
  want=$(printf '%s\n' fltDeletePage fltFreeData fltGetStamp fltInfo fltLoad fltSave | sort)
fi
if [[ "$got" != "$want" ]]; then
  echo "exports differ"; echo "want:"; echo "$want"; echo "got:"; echo "$got"; exit 1
fi
echo "exports ok: $(echo $got | tr '\n' ' ')"
