#!/usr/bin/env bash
# check-dll.sh OBJDUMP DLL IMPORT_LIBRARY NM EXPECTED_EXPORTS
# pptxexport.dll exports exactly the expected functions by their undecorated names, imports
# only KERNEL32.dll and msvcrt.dll, and is a 32-bit x86 DLL; its import library offers the same
# functions (cdecl: one leading underscore, no @N). NM reads short import members (llvm-nm).
set -euo pipefail
objdump=$1 dll=$2 implib=$3 nm=$4 expected=$5
dump=$("$objdump" -p "$dll")
grep -q '^Magic.*010b' <<<"$dump" || { echo "not a PE32 (32-bit) image" >&2; exit 1; }
grep -q 'file format pei-i386' <<<"$dump" || { echo "not an i386 image" >&2; exit 1; }
exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | sed -n 's/^\s*\[ *[0-9]*\] //p' | LC_ALL=C sort)
if ! diff -u <(LC_ALL=C sort "$expected") <(printf '%s\n' "$exports"); then
  echo "the DLL's exports differ from the expected list" >&2
  exit 1
fi
imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$dump" | LC_ALL=C sort)
if [[ $imports != $'KERNEL32.dll\nmsvcrt.dll' ]]; then
  echo "the DLL imports other DLLs than KERNEL32.dll and msvcrt.dll:" >&2
  printf '%s\n' "$imports" >&2
  exit 1
fi
offered=$("$nm" "$implib" | awk '$2 == "T" && $3 !~ /^__imp_/ { print $3 }' | sed 's/^_//' | LC_ALL=C sort -u)
if ! diff -u <(LC_ALL=C sort "$expected") <(printf '%s\n' "$offered"); then
  echo "the import library's functions differ from the expected list" >&2
  exit 1
fi
echo "pptxexport.dll: $(wc -l <"$expected") exports; imports KERNEL32.dll, msvcrt.dll"
