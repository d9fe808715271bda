#!/usr/bin/env bash
# Starts the program under Wine beside Wine's notepad, on the user's display
# when there is one, else on a virtual one.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$here/build/win64/bin"
if [ -n "${DISPLAY:-}" ]; then export QYM_USE_DISPLAY=1; fi
export QYM_WINEPREFIX="${QYM_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/quillorymatic/wineprefix}"
exec "$here/scripts/with-wine.sh" bash -c '
  wine notepad >/dev/null 2>&1 &
  echo "Quillorymatic runs under Wine on display $DISPLAY (Ctrl+C ends it)."
  wine "'"$bin"'/quillorymatic.exe" '"${QYM_ARGS:--debug}"'
'
