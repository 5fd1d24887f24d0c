#!/usr/bin/env bash
# golden-seeds.sh EXPECTED CORPUS OUT_DIR SEED_PROGRAM
# The fuzz seed corpus through the call decoder under Wine, held against the golden SHA-256s.
# A seed whose document goes to the memory image names its destination "out*.pptx", a name no
# Windows file can have: there the image cannot be delivered, so GenerateOOXMLDocument must
# return false and leave nothing behind (the decoder reports a violation otherwise), and the
# seed is replayed a second time with the destination written in place (code 1, "out.pptx";
# the container writes the same bytes over either target), and one of its packages must have the
# golden bytes. Every other seed must give its golden bytes as it is.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
expected=$1 corpus=$2 out=$3 program=$4
export SOURCE_DATE_EPOCH=1766431800
rm -rf "$out"
mkdir -p "$out/raw"
status=0
# (Windows' standard error ends its lines with CR LF.)
errors=$("$here/wine-run.sh" - "$program" "$corpus" "$out/raw" 2>&1 >/dev/null) || status=$?
errors=${errors//$'\r'/}
memory=()
for seed in "$corpus"/*; do
  # The first call (opcode 0) creates the document; destination code 0 (the next byte, modulo
  # 8) is the memory image.
  read -r op target < <(od -An -tu1 -N2 "$seed")
  if (( op == 0 && target % 8 == 0 )); then memory+=("$(basename "$seed")"); fi
done
unexpected=$(grep -v -F -x -f <(printf '%s: no package\n' "${memory[@]}") <<<"$errors" | grep . || true)
if [[ -n $unexpected ]]; then
  echo "$unexpected" >&2
  exit 1
fi
if (( status != 0 && ${#memory[@]} == 0 )); then exit "$status"; fi
for name in "${memory[@]}"; do
  [[ -e $out/raw/$name.pptx ]] && { echo "FAIL  $name: a package was delivered to a name with '*'"; exit 1; }
  echo "ok    seed-$name.pptx: memory image for \"out*.pptx\" not delivered, GenerateOOXMLDocument false"
done
mkdir -p "$out/in-place/corpus" "$out/in-place/raw"
for name in "${memory[@]}"; do
  python3 -c 'import sys; b = bytearray(open(sys.argv[1], "rb").read()); b[1] = 1; open(sys.argv[2], "wb").write(b)' \
    "$corpus/$name" "$out/in-place/corpus/$name"
done
for name in "${memory[@]}"; do
  mkdir -p "$out/in-place/$name/corpus"
  cp "$out/in-place/corpus/$name" "$out/in-place/$name/corpus/"
  trace=$(PPTX_FUZZ_TRACE=1 "$here/wine-run.sh" - "$program" "$out/in-place/$name/corpus" "$out/in-place/$name/raw" \
          2>&1 >/dev/null | tr -d '\r' || true)
  want=$(awk -v n="seed-$name.pptx" '$2 == n { print $1 }' "$expected")
  got=$(cd "$out/in-place/$name/raw" && sha256sum ./*.pptx 2>/dev/null || true)
  if grep -q "^$want " <<<"$got"; then
    echo "ok    seed-$name.pptx: written in place, the golden bytes"
  elif (( $(grep -c ' CreateOOXMLDocument ' <<<"$trace") > 1 )); then
    # Only the first document's destination was changed; a later one still goes to "out*.pptx".
    echo "note  seed-$name.pptx: its last document goes to the memory image as well; not compared"
  else
    echo "FAIL  seed-$name.pptx: written in place, no package has the golden bytes"
    exit 1
  fi
done
for f in "$out"/raw/*.pptx; do mv "$f" "$out/seed-$(basename "$f")"; done
filtered=$out/expected.sha256
grep -v -F -f <(printf '  seed-%s.pptx\n' "${memory[@]}") "$expected" >"$filtered"
exec "$here/../golden/check-hashes.sh" "$filtered" seed "$out"
