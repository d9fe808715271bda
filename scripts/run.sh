#!/usr/bin/env bash
# Starts the program under Wine beside Wine's notepad, on the user's display
# when there is one, else on a virtual one. A prefix without a phrase file
# gets the sample phrases of samples/phrases.xml.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$here/build/win64/bin"
if [ -n "${DISPLAY:-}" ]; then export QYM_USE_DISPLAY=1; fi
export QYM_WINEPREFIX="${QYM_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/quillorymatic/wineprefix}"
export QYM_SAMPLE="$here/samples/phrases.xml"
exec "$here/scripts/with-wine.sh" bash -c '
  profile="$(wine cmd /c echo %USERPROFILE% 2>/dev/null | tr -d "\r")"
  docs="$(winepath -u "$profile\\Documents\\Quillorymatic" 2>/dev/null)"
  if [ -n "$docs" ] && [ ! -e "$docs/phrases.qyb" ]; then
    mkdir -p "$docs" && cp "$QYM_SAMPLE" "$docs/phrases.qyb"
  fi
  wine notepad >/dev/null 2>&1 &
  wine "'"$bin"'/quillorymatic.exe" '"${QYM_ARGS:--debug}"' &
  echo "Quillorymatic runs under Wine on display $DISPLAY, its icon in the tray (Ctrl+C ends it)."
  echo "Type into notepad: \"qhi \" for an autotext, \"qsig \" for the phrase menu (Down, Enter), \"qdate \" for a macro."
  wait
'
