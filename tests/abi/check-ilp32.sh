#!/usr/bin/env bash
# Compiles the layout checks for a 32-bit target; exit 77 (skipped) when -m32 is unavailable.
set -euo pipefail
cxx=$1 include=$2 source=$3
if ! echo 'int main(){}' | "$cxx" -m32 -x c++ -fsyntax-only - 2>/dev/null || ! echo '#include <cstdint>' | "$cxx" -m32 -x c++ -fsyntax-only - 2>/dev/null; then
  echo "no 32-bit compiler support (install g++-multilib)"; exit 77
fi
"$cxx" -m32 -std=c++17 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I"$include" -x c++ "$source"
echo "record layout matches the 32-bit engine layout"
