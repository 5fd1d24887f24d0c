#!/usr/bin/env bash
# check-oom.sh WORKDIR HOST
# Runs the out-of-memory host under Wine (every document that does not fit must end in ZATERR or
# false, and the host must go on), then reads back with Python's zipfile the documents it wrote
# after each run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$1 host=$2
# The host's last line says how its checks went: without it, the host did not finish (a crash
# under Wine may still end with status 0).
output=$("$here/wine-run.sh" "$work" "$host" 2>&1) || { printf '%s\n' "$output"; exit 1; }
printf '%s\n' "$output"
tail -n 1 <<<"$output" | grep -Eq '^[0-9]+ passed, 0 failed' || { echo "the host did not finish all its checks" >&2; exit 1; }
python3 - "$work" <<'PY'
import sys, zipfile
work = sys.argv[1]
for name in ('after-first-thread.pptx', 'after-fresh-thread.pptx', 'after-thread-that-threw.pptx'):
    with zipfile.ZipFile(f'{work}/{name}') as z:
        bad = z.testzip()
        if bad is not None:
            sys.exit(f'{name}: entry {bad} is damaged')
        slide = z.read('ppt/slides/slide1.xml').decode('utf-8')
        if 'The quick brown fox' not in slide:
            sys.exit(f'{name}: the slide lacks its text')
print('the documents written after running out of memory read back')
PY
