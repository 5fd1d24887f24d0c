#!/usr/bin/env bash
# Compares the library's defined dynamic function symbols with the expected list.
set -euo pipefail
lib=$1 expected=$2
actual=$(nm -D --defined-only "$lib" | awk '$2 == "T" || $2 == "W" || $2 == "i" { print $3 }' | sort)
if ! diff -u <(sort "$expected") <(printf '%s\n' "$actual"); then
  echo "exported functions differ from the expected 24" >&2
  exit 1
fi
other=$(nm -D --defined-only "$lib" | awk '$2 != "T" && $2 != "W" && $2 != "i" && $2 != "A" { print }')
if [ -n "$other" ]; then
  echo "unexpected exported data symbols:" >&2
  echo "$other" >&2
  exit 1
fi
echo "24 exported functions, nothing else"
