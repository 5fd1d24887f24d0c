#!/usr/bin/env bash
# lo-media-check.sh FILE.pptx
# LibreOffice reads the stored media of a package: the package is converted to ODP by headless
# LibreOffice Impress, and every PNG and JPEG media part must be a stored entry (method 0)
# whose bytes LibreOffice took over unchanged into the ODP's Pictures/ folder (it keeps the
# original bytes of PNG and JPEG images); BMP media must stay deflated.
# Exit status: 0 passed, 1 failed, 77 (skip) LibreOffice is not installed.
set -u
file=$1
soffice=$(command -v soffice || command -v libreoffice || true)
[ -n "$soffice" ] || { echo "SKIP: LibreOffice (soffice) is not installed" >&2; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$file" "$tmp/input.pptx"
timeout 240 "$soffice" "-env:UserInstallation=file://$tmp/profile" --headless --norestore \
  --convert-to odp --outdir "$tmp/out" "$tmp/input.pptx" >"$tmp/soffice.log" 2>&1
[ -f "$tmp/out/input.odp" ] || { echo "FAIL  LibreOffice wrote no ODP: $(cat "$tmp/soffice.log")"; exit 1; }
python3 - "$tmp/input.pptx" "$tmp/out/input.odp" <<'PY'
import hashlib, sys, zipfile
pptx, odp = zipfile.ZipFile(sys.argv[1]), zipfile.ZipFile(sys.argv[2])
pictures = {hashlib.sha256(odp.read(n)).hexdigest() for n in odp.namelist() if n.startswith("Pictures/")}
failed = checked = 0
for info in pptx.infolist():
    if not info.filename.startswith("ppt/media/"):
        continue
    name = info.filename
    compressed = name.lower().endswith((".png", ".jpg", ".jpeg"))
    want = zipfile.ZIP_STORED if compressed else zipfile.ZIP_DEFLATED
    if info.compress_type != want:
        print(f"FAIL  {name}: method {info.compress_type}, expected {want}"); failed += 1
    elif compressed and hashlib.sha256(pptx.read(name)).hexdigest() not in pictures:
        print(f"FAIL  {name}: LibreOffice did not take its bytes over"); failed += 1
    else:
        print(f"PASS  {name}"); checked += 1
if checked + failed == 0:
    print("FAIL  no media parts"); failed = 1
print(f"{checked} passed, {failed} failed")
sys.exit(1 if failed else 0)
PY
