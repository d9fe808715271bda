#!/usr/bin/env bash
# Runs a command with a Wine environment of its own: a private Xvfb display
# (unless QYM_USE_DISPLAY=1 and DISPLAY is set), a Wine prefix made for this
# run (or QYM_WINEPREFIX, kept), and one wineserver for the whole run.
set -euo pipefail

export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
tmp_root="${TMPDIR:-/tmp}"
own_prefix=0
if [ -n "${QYM_WINEPREFIX:-}" ]; then
  export WINEPREFIX="$QYM_WINEPREFIX"
else
  export WINEPREFIX="$(mktemp -d "$tmp_root/qym-wine.XXXXXX")"
  own_prefix=1
fi

xvfb_pid=""
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" >/dev/null 2>&1 || true
  if [ "$own_prefix" = 1 ]; then rm -rf "$WINEPREFIX"; fi
}
trap cleanup EXIT

if [ "${QYM_USE_DISPLAY:-0}" = 1 ] && [ -n "${DISPLAY:-}" ]; then
  :
else
  fifo="$(mktemp -u "$tmp_root/qym-xvfb.XXXXXX")"
  mkfifo "$fifo"
  # -noreset: an X server resets when its last client leaves, and with it
  # the keyboard layout a test loaded goes back to the default. -r: no key
  # repeats; a key xdotool holds longer than the repeat delay on a busy
  # machine would otherwise be pressed again (a second Tab, a second Down).
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset -r 3>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r display_no <"$fifo"
  rm -f "$fifo"
  export DISPLAY=":$display_no"
fi

mkdir -p "$WINEPREFIX"
fresh=0
[ -f "$WINEPREFIX/system.reg" ] || fresh=1
wineserver -p >/dev/null 2>&1 </dev/null
if [ "$fresh" = 1 ]; then
  wineboot -i >/dev/null 2>&1 </dev/null
  # Unmanaged windows: without a window manager a managed window stalls on
  # every close.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  # The dialog fonts fall back on a font with the CJK characters, as
  # Windows' font links do.
  for f in Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif"; do
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$f" \
      /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null 2>&1
  done
  # The symbol font that draws the caption buttons and menu marks, which
  # every Windows has (Debian's fonts-wine ships it where this Wine does
  # not look).
  if [ -f /usr/share/wine/fonts/marlett.ttf ] && [ -d "$WINEPREFIX/drive_c/windows/Fonts" ]; then
    cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  fi
  # Keep the user's shell folders inside the prefix, not in the Unix home.
  for d in "$WINEPREFIX"/drive_c/users/*/*; do
    if [ -L "$d" ]; then rm -f "$d"; mkdir -p "$d"; fi
  done
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  wineserver -p >/dev/null 2>&1 </dev/null
fi
wine cmd /c exit >/dev/null 2>&1 </dev/null || true

"$@"
