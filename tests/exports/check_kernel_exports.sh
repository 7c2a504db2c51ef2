#!/usr/bin/env bash
# Checks that the kernel built for installing exports exactly the calls
# kernel.h declares (no test hook): on Windows from the DLL's export name
# table, elsewhere by dynamic symbol.
# Usage: check_kernel_exports.sh KERNEL_LIBRARY KERNEL_H
set -euo pipefail
lib=$1
want=$(sed -n 's/^KRN_API .*\<\(krn[A-Za-z]*\)(.*/\1/p' "$2" | sort)
if [[ $lib == *.dll ]]; then
  got=$(i686-w64-mingw32-objdump -p "$lib" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
        sed -n 's/^[[:space:]]*\[ *[0-9]*\] \(.*\)$/\1/p' | sort)
else
  # Every defined dynamic symbol, whatever its kind: a template of the C++
  # library instantiated in the kernel would be a weak one.
  got=$(nm -D --defined-only "$lib" | awk '{print $NF}' | sort)
fi
if [[ -z "$want" || "$got" != "$want" ]]; then
  echo "exports differ"; echo "want:"; echo "$want"; echo "got:"; echo "$got"; exit 1
fi
echo "exports ok: $(echo $got | tr '\n' ' ')"
