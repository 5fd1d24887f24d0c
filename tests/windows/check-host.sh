#!/usr/bin/env bash
# check-host.sh WORKDIR READOBJ HOST
# Runs the Microsoft-ABI test host under Wine after checking that its image carries a SafeSEH
# table listing its handlers, then reads the packages it wrote with Python's zipfile.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$1 readobj=$2 host=$3
config=$("$readobj" --coff-load-config --file-headers "$host")
count=$(sed -n 's/^ *SEHandlerCount: //p' <<<"$config")
[[ -n $count && $count -ge 1 ]] || { echo "$host has no SafeSEH table" >&2; exit 1; }
if grep -q 'IMAGE_DLL_CHARACTERISTICS_NO_SEH' <<<"$config"; then echo "$host is marked NO_SEH" >&2; exit 1; fi
# The host's last line says how its checks went: without it, the host did not finish (a crash
# under Wine may still end with status 0).
output=$("$here/wine-run.sh" "$work" "$host" 2>&1) || { printf '%s\n' "$output"; exit 1; }
printf '%s\n' "$output"
tail -n 1 <<<"$output" | grep -Eq '^[0-9]+ passed, 0 failed' || { echo "the host did not finish all its checks" >&2; exit 1; }
python3 - "$work" <<'PY'
import sys, zipfile
work = sys.argv[1]
for name, text in (('host-first.pptx', 'First document'), ('host-after-error-f\u00f6lie-\u8868.pptx', 'After the errors')):
    with zipfile.ZipFile(f'{work}/{name}') as z:
        bad = z.testzip()
        if bad is not None:
            sys.exit(f'{name}: entry {bad} is damaged')
        slide = z.read('ppt/slides/slide1.xml').decode('utf-8')
        if text not in slide:
            sys.exit(f'{name}: the slide lacks its text')
print('the packages before and after the errors read back')
PY
