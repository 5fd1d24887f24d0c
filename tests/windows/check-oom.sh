#!/usr/bin/env bash
# check-oom.sh WORKDIR HOST
# Runs the out-of-memory host under Wine (every document that does not fit must end in ZATERR or
# false, and the host must go on), then reads back with Python's zipfile the documents it wrote
# after each run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$1 host=$2
"$here/wine-run.sh" "$work" "$host"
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
