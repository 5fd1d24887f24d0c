#!/usr/bin/env bash
# golden.sh EXPECTED GROUP OUT_DIR COMMAND...
# Runs COMMAND with SOURCE_DATE_EPOCH fixed and the placeholder @DIR@ in its arguments replaced
# by a fresh folder; every .pptx it leaves there is renamed GROUP-NAME.pptx and its hash
# compared by check-hashes.sh. COMMAND may be "each-example REPLAY EXAMPLES_DIR", which replays
# every example layout.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
expected=$1 group=$2 out=$3
shift 3
export SOURCE_DATE_EPOCH=1766431800
rm -rf "$out"
mkdir -p "$out/raw"
if [[ $1 == each-example ]]; then
    for layout in "$3"/*.json; do
        (cd "$3" && "$2" "$layout" -o "$out/raw/$(basename "${layout%.json}").pptx" >/dev/null)
    done
else
    args=()
    for a in "$@"; do args+=("${a//@DIR@/$out/raw}"); done
    "${args[@]}" >/dev/null
fi
for f in "$out"/raw/*.pptx; do
    [[ -e $f ]] || continue
    mv "$f" "$out/$group-$(basename "$f")"
done
exec "$here/check-hashes.sh" "$expected" "$group" "$out"
