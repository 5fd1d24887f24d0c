#!/usr/bin/env bash
# check-hashes.sh EXPECTED GROUP DIR
# Compares the SHA-256 of every package DIR/*.pptx with the lines of EXPECTED whose name starts
# with GROUP- ("HASH  NAME" lines, as sha256sum prints them). Every expected package must exist
# with its hash and no unexpected package may appear. Prints one line per difference and
# "N passed, M failed".
#   PPTX_GOLDEN_UPDATE=1 rewrites the group's lines of EXPECTED instead (on purpose only).
set -euo pipefail
expected=$1 group=$2 dir=$3
actual=$(cd "$dir" && find . -maxdepth 1 -name "$group-*.pptx" -printf '%f\n' | LC_ALL=C sort | xargs -r sha256sum)
if [[ ${PPTX_GOLDEN_UPDATE:-} == 1 ]]; then
    { grep -v "  $group-" "$expected" || true; printf '%s\n' "$actual"; } | LC_ALL=C sort -k2 >"$expected.new"
    mv "$expected.new" "$expected"
    echo "updated the $group- hashes in $expected"
    exit 0
fi
want=$(grep "  $group-" "$expected" || true)
if [[ -z $want ]]; then echo "no expected hashes for $group in $expected" >&2; exit 1; fi
passed=0 failed=0
while read -r hash name; do
    got=$(awk -v n="$name" '$2 == n { print $1 }' <<<"$actual")
    if [[ -z $got ]]; then echo "FAIL  $name: not written"; failed=$((failed + 1))
    elif [[ $got != "$hash" ]]; then echo "FAIL  $name: $got, expected $hash"; failed=$((failed + 1))
    else passed=$((passed + 1)); fi
done <<<"$want"
while read -r hash name; do
    [[ -z $name ]] && continue
    grep -q "  $name\$" <<<"$want" || { echo "FAIL  $name: not in $expected"; failed=$((failed + 1)); }
done <<<"$actual"
echo "$passed passed, $failed failed"
(( failed == 0 ))
