#!/usr/bin/env bash
# Checks that the shared packer exports flicPackFile and nothing else: on
# Windows from the DLL's export name table, elsewhere by dynamic symbol.
set -euo pipefail
lib=$1
want=flicPackFile
if [[ $lib == *.dll ]]; then
  got=$(i686-w64-mingw32-objdump -p "$lib" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
        sed -n 's/^[[:space:]]*\[ *[0-9]*\] \(.*\)$/\1/p' | sort)
else
  got=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TW]$/ {print $3}' | grep -v '^_' | sort)
fi
if [[ "$got" != "$want" ]]; then
  echo "exports differ"; echo "want: $want"; echo "got:"; echo "$got"; exit 1
fi
echo "exports ok: $got"
