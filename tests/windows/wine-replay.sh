#!/usr/bin/env bash
# wine-replay.sh LAYOUT.json -o OUT.pptx: the Windows replay program (PPTX_WINDOWS_REPLAY)
# under Wine, called the way the golden script calls pptx-replay.
set -euo pipefail
exec "$(dirname "$0")/wine-run.sh" - "${PPTX_WINDOWS_REPLAY:?}" "$@"
