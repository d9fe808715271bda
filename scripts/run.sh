#!/usr/bin/env bash
# Starts the program under Wine beside Wine's notepad, on the user's display
# when there is one, else on a virtual one, as a user starts it: without a
# switch (QYM_ARGS adds some). A prefix without a phrase file gets the
# sample phrases of samples/phrases.xml.
# QYM_DEBUG=1 (`make run DEBUG=1`) starts it with its diagnostic log
# ("-debug"), which the program writes to the desktop of the Wine prefix;
# when the run ends the log goes to QYM_DEBUG_LOG (build/run-debug.txt), so
# the desktop is left as the user had it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$here/build/win64/bin"
if [ -n "${DISPLAY:-}" ]; then export QYM_USE_DISPLAY=1; fi
export QYM_WINEPREFIX="${QYM_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/quillorymatic/wineprefix}"
export QYM_SAMPLE="$here/samples/phrases.xml"
export QYM_PROGRAM="$bin/quillorymatic.exe"
QYM_RUN_ARGS="${QYM_ARGS:-}"
export QYM_RUN_LOG=""
if [ "${QYM_DEBUG:-0}" = 1 ]; then
  QYM_RUN_ARGS="-debug${QYM_RUN_ARGS:+ $QYM_RUN_ARGS}"
  QYM_RUN_LOG="${QYM_DEBUG_LOG:-$here/build/run-debug.txt}"
fi
export QYM_RUN_ARGS
exec "$here/scripts/with-wine.sh" bash -c '
  profile="$(wine cmd /c echo %USERPROFILE% 2>/dev/null | tr -d "\r")"
  docs="$(winepath -u "$profile\\Documents\\Quillorymatic" 2>/dev/null)"
  desktop="$(winepath -u "$profile\\Desktop" 2>/dev/null)"
  if [ -n "$docs" ] && [ ! -e "$docs/phrases.qyb" ]; then
    mkdir -p "$docs" && cp "$QYM_SAMPLE" "$docs/phrases.qyb"
  fi
  keep_log() {
    if [ -n "$QYM_RUN_LOG" ] && [ -n "$desktop" ] && [ -f "$desktop/debug.txt" ]; then
      mkdir -p "$(dirname "$QYM_RUN_LOG")" && mv -f "$desktop/debug.txt" "$QYM_RUN_LOG"
      echo "The diagnostic log of the run: $QYM_RUN_LOG"
    fi
  }
  trap keep_log EXIT
  trap "exit 130" INT TERM
  wine notepad >/dev/null 2>&1 &
  # Word splitting of the arguments is wanted: QYM_ARGS may hold several.
  wine "$QYM_PROGRAM" $QYM_RUN_ARGS &
  echo "Quillorymatic runs under Wine on display $DISPLAY, its icon in the tray (Ctrl+C ends it)."
  echo "Type into notepad: \"qhi \" for an autotext, \"qsig \" for the phrase menu (Down, Enter), \"qdate \" for a macro."
  wait
'
