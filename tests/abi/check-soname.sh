#!/usr/bin/env bash
set -euo pipefail
soname=$(objdump -p "$1" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = "libpptxexport.so.1" ] || { echo "soname is '$soname'" >&2; exit 1; }
echo "soname $soname"
