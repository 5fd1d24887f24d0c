#!/usr/bin/env bash
# wine-run.sh WORKDIR PROGRAM [ARGS...]   (WORKDIR "-": the current folder)
# Runs a Windows program under Wine, in a fresh WORKDIR. The tests set WINEPREFIX (a private
# prefix in the build folder), WINEDEBUG=-all and WINEDLLOVERRIDES; no display is needed.
# The program's exit status is the script's.
set -euo pipefail
: "${WINEPREFIX:?the Windows tests set WINEPREFIX}"
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-1766431800}
unset DISPLAY WAYLAND_DISPLAY
work=$1
shift
if [[ $work != - ]]; then
  rm -rf "$work"
  mkdir -p "$work"
  cd "$work"
fi
exec wine "$@"
