#!/usr/bin/env bash
# check-dll.sh OBJDUMP DLL IMPORT_LIBRARY NM EXPECTED_EXPORTS VERSION READOBJ
# pptxexport.dll exports exactly the expected functions by their undecorated names, imports
# only KERNEL32.dll and msvcrt.dll, and is a 32-bit x86 DLL; its import library offers the same
# functions (cdecl: one leading underscore, no @N). NM reads short import members (llvm-nm).
# What a shipped DLL carries: no link time in its header, Windows 6.0 as the oldest system, a
# version resource of the project's VERSION, a debug directory with a CodeView record, and the
# name and checksum of its symbols file (pptxexport.debug beside it, which has the symbols).
set -euo pipefail
objdump=$1 dll=$2 implib=$3 nm=$4 expected=$5 version=$6 readobj=$7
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
grep -q $'^Time/Date\t\tThu Jan  1 00:00:00 1970' <<<"$dump" || { echo "the PE header carries a link time" >&2; exit 1; }
grep -q $'^MajorOSystemVersion\t6' <<<"$dump" && grep -q $'^MajorSubsystemVersion\t6' <<<"$dump" \
  || { echo "the PE header does not name Windows 6.0 (Vista)" >&2; exit 1; }
debug=$("$readobj" --coff-debug-directory "$dll")
grep -q 'Type: CodeView' <<<"$debug" && grep -q 'PDBSignature: 0x53445352' <<<"$debug" \
  || { echo "the DLL has no debug directory with a CodeView record" >&2; exit 1; }
python3 - "$dll" "$version" "$(dirname "$dll")/pptxexport.debug" <<'PY'
import struct, sys, zlib
dll, version, symbols = sys.argv[1:]
data = open(dll, 'rb').read()
# VS_FIXEDFILEINFO: its signature, then the structure version, then the file and product
# versions (most significant dword first, high word the major part).
at = data.find(struct.pack('<I', 0xFEEF04BD))
if at < 0:
    sys.exit('the DLL has no version resource')
fms, fls, pms, pls = struct.unpack_from('<4I', data, at + 8)
want = [int(p) for p in version.split('.')] + [0]
for name, ms, ls in (('file', fms, fls), ('product', pms, pls)):
    got = [ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF]
    if got != want[:4]:
        sys.exit(f'the {name} version is {got}, expected {want[:4]}')
def string_value(key):
    k = key.encode('utf-16-le') + b'\0\0'
    i = data.find(k)
    if i < 0:
        return None
    i += len(k)
    i += (-i) % 4  # the value is aligned to 32 bits
    end = data.find(b'\0\0', i)
    while (end - i) % 2:
        end = data.find(b'\0\0', end + 1)
    return data[i:end].decode('utf-16-le')
for key, value in (('ProductName', 'pptxexport'), ('FileVersion', version), ('ProductVersion', version),
                   ('OriginalFilename', 'pptxexport.dll')):
    if string_value(key) != value:
        sys.exit(f'the version resource has {key} = {string_value(key)!r}, expected {value!r}')
if not string_value('FileDescription'):
    sys.exit('the version resource has no FileDescription')
# .gnu_debuglink: the file name, NUL, padding to 4 bytes, the CRC-32 of the symbols file.
link = data.find(b'pptxexport.debug\0')
if link < 0:
    sys.exit('the DLL does not name its symbols file')
crc_at = link + len('pptxexport.debug') + 1
crc_at += (-crc_at) % 4
(crc,) = struct.unpack_from('<I', data, crc_at)
if crc != zlib.crc32(open(symbols, 'rb').read()):
    sys.exit('the symbols file does not match the DLL (checksum)')
print(f'pptxexport.dll {version}: version resource, CodeView debug directory, symbols file matched')
PY
# The symbols file has the library's functions (the DLL itself keeps none).
symbols=$("$nm" "$(dirname "$dll")/pptxexport.debug")
grep -q ' T _CreateOOXMLDocument$' <<<"$symbols" || { echo "pptxexport.debug lacks the library's symbols" >&2; exit 1; }
echo "pptxexport.dll: $(wc -l <"$expected") exports; imports KERNEL32.dll, msvcrt.dll"
