#!/usr/bin/env bash
# wine-run.sh WINEPREFIX WORKDIR PROGRAM [ARGS...]
# Runs a Windows program under Wine in a fresh WORKDIR: a private prefix, no debug channels, no
# display needed, SOURCE_DATE_EPOCH fixed. The program's exit status is the script's.
set -euo pipefail
export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-1766431800}
unset DISPLAY WAYLAND_DISPLAY
work=$2
shift 2
rm -rf "$work"
mkdir -p "$work"
cd "$work"
exec wine "$@"
