#!/usr/bin/env bash
# Runs a command with a Wine environment of its own: a private Xvfb display
# (unless QYM_USE_DISPLAY=1 and DISPLAY is set), a Wine prefix made for this
# run (or QYM_WINEPREFIX, kept), and one wineserver for the whole run.
#
#   scripts/with-wine.sh [--displays K] command...
#
# --displays K makes K such environments side by side, each with its own
# display, prefix and wineserver, so that K Windows tests can run at the same
# moment without sharing a keyboard focus, a clipboard or a prefix. The
# command sees the first one as DISPLAY and WINEPREFIX, and QYM_WINE_DISPLAYS
# names a folder with displays.json (a ctest resource file: K "display"
# resources of one slot each) and <id>.env (the DISPLAY and WINEPREFIX of
# display <id>). A Windows test that ctest gives display <id> runs in it
# (scripts/wine-in-display.sh); a test takes its display alone.
set -euo pipefail

# Wine's loader is a program at a fixed address, and Linux puts its heap
# (brk) anywhere in the gigabyte after it; about once in a thousand starts
# the heap lands on the page Wine maps at 0x7ffe0000 for every Windows
# process, and the process ends at once ("failed to map the shared user
# data", status 1, nothing printed). Without address randomization the heap
# follows the loader directly. Every process of the run (Xvfb, wineserver,
# each Wine process) inherits the setting.
if [ "${QYM_WINE_FIXED_LAYOUT:-}" != 1 ] && command -v setarch >/dev/null; then
  export QYM_WINE_FIXED_LAYOUT=1
  exec setarch "$(uname -m)" --addr-no-randomize "$BASH" "$0" "$@"
fi

count=1
if [ "${1:-}" = --displays ]; then
  count="${2:?--displays needs a number}"
  shift 2
fi
[[ "$count" =~ ^[1-9][0-9]*$ ]] || { echo "with-wine: --displays needs a number, not $count" >&2; exit 2; }
[ $# -gt 0 ] || { echo "with-wine: no command" >&2; exit 2; }
if [ "$count" != 1 ] && { [ -n "${QYM_WINEPREFIX:-}" ] || [ "${QYM_USE_DISPLAY:-0}" = 1 ]; }; then
  echo "with-wine: QYM_WINEPREFIX and QYM_USE_DISPLAY name one environment; --displays asks for $count" >&2
  exit 2
fi

export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
tmp_root="${TMPDIR:-/tmp}"
run="$(mktemp -d "$tmp_root/qym-wine.XXXXXX")"

cleanup() {
  local env
  for env in "$run"/*.env; do
    [ -f "$env" ] || continue
    (
      # shellcheck disable=SC1090
      . "$env"
      WINEPREFIX="$WINEPREFIX" wineserver -k >/dev/null 2>&1 || true
    )
  done
  local pid
  for pid in "$run"/*.xvfb; do
    [ -f "$pid" ] && kill "$(cat "$pid")" >/dev/null 2>&1 || true
  done
  # A prefix of QYM_WINEPREFIX lies outside and stays.
  rm -rf "$run"
}
trap cleanup EXIT

# Booting a prefix costs some 25 s of processor time (Wine starts dozens of
# its programs to fill it), as much as twenty tests: the environments
# after the first take a copy of its prefix, booted and set as above, once
# it is (with its wineserver ended, so that its registry is on disk). The
# system folder, which the tests only read and which is most of the prefix
# (690 MB), is linked to the same files, except those a program could
# change in their place (settings files, not modules). Fails when the
# first prefix could not be booted; the environment then boots its own.
copy_first_prefix() {
  local first="$run/prefix-0" entry name
  # The first environment's maker ends with its .env, or its .failed.
  while [ ! -f "$run/booted" ] && [ ! -f "$run/0.failed" ] && [ ! -f "$run/0.env" ]; do sleep 0.2; done
  [ -f "$run/booted" ] || return 1
  for entry in "$first"/* "$first"/.[!.]*; do
    [ -e "$entry" ] || [ -L "$entry" ] || continue
    [ "${entry##*/}" = drive_c ] || cp -a "$entry" "$WINEPREFIX/" || return 1
  done
  mkdir -p "$WINEPREFIX/drive_c"
  for entry in "$first"/drive_c/* "$first"/drive_c/.[!.]*; do
    [ -e "$entry" ] || [ -L "$entry" ] || continue
    if [ "${entry##*/}" = windows ]; then
      cp -al "$entry" "$WINEPREFIX/drive_c/" || return 1
    else
      cp -a "$entry" "$WINEPREFIX/drive_c/" || return 1
    fi
  done
  while IFS= read -r -d '' name; do
    cp -p "$name" "$name.copy" && mv -f "$name.copy" "$name" || return 1
  done < <(find "$WINEPREFIX/drive_c/windows" -type f -links +1 ! \( -iname '*.dll' -o -iname '*.exe' -o \
             -iname '*.nls' -o -iname '*.sys' -o -iname '*.drv' -o -iname '*.ocx' -o -iname '*.acm' -o \
             -iname '*.cpl' -o -iname '*.tlb' -o -iname '*.ds' -o -iname '*.msstyles' -o -iname '*.ax' -o \
             -iname '*.com' -o -iname '*.ttf' \) -print0)
}

# Makes environment <id>: its display, its prefix (booted when new) and its
# wineserver; writes <id>.env once it is ready.
make_environment() {
  local id="$1"
  # The step that failed, for the message below.
  trap 'echo "\"$BASH_COMMAND\" ended with status $?" >"$run/$id.failed"' ERR
  if [ -n "${QYM_WINEPREFIX:-}" ]; then
    export WINEPREFIX="$QYM_WINEPREFIX"
  else
    export WINEPREFIX="$run/prefix-$id"
  fi

  if [ "${QYM_USE_DISPLAY:-0}" = 1 ] && [ -n "${DISPLAY:-}" ]; then
    :
  else
    local fifo="$run/xvfb-$id.fifo" display_no
    mkfifo "$fifo"
    # -noreset: an X server resets when its last client leaves, and with it
    # the keyboard layout a test loaded goes back to the default. -r: no key
    # repeats; a key xdotool holds longer than the repeat delay on a busy
    # machine would otherwise be pressed again (a second Tab, a second Down).
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset -r 3>"$fifo" >/dev/null 2>&1 &
    echo $! >"$run/$id.xvfb"
    read -r display_no <"$fifo"
    rm -f "$fifo"
    export DISPLAY=":$display_no"
  fi

  mkdir -p "$WINEPREFIX"
  local fresh=0
  [ -f "$WINEPREFIX/system.reg" ] || fresh=1
  if [ "$fresh" = 1 ] && [ "$id" != 0 ] && [ -z "${QYM_WINEPREFIX:-}" ]; then
    if copy_first_prefix; then fresh=0; else rm -rf "$WINEPREFIX"; mkdir -p "$WINEPREFIX"; fi
  fi
  wineserver -p >/dev/null 2>&1 </dev/null
  if [ "$fresh" = 1 ]; then
    wineboot -i >/dev/null 2>&1 </dev/null
    # Unmanaged windows: without a window manager a managed window stalls on
    # every close.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    # The dialog fonts fall back on a font with the CJK characters, as
    # Windows' font links do.
    local f d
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
    [ "$id" != 0 ] || touch "$run/booted"
    wineserver -p >/dev/null 2>&1 </dev/null
  fi
  wine cmd /c exit >/dev/null 2>&1 </dev/null || true
  printf 'DISPLAY=%q\nWINEPREFIX=%q\n' "$DISPLAY" "$WINEPREFIX" >"$run/$id.env.part"
  mv "$run/$id.env.part" "$run/$id.env"
}

# The environments are made side by side: their displays start, and the
# first prefix boots, while the others wait to copy it.
makers=()
for ((id = 0; id < count; id++)); do
  make_environment "$id" &
  makers+=($!)
done
for pid in "${makers[@]}"; do wait "$pid" || true; done
resources=()
for ((id = 0; id < count; id++)); do
  # Wine's own start may stumble on a loaded machine: an environment that
  # could not be made is made once more from nothing, and that is said.
  if [ ! -f "$run/$id.env" ]; then
    echo "with-wine: Wine environment $id could not be made ($(cat "$run/$id.failed" 2>/dev/null || echo "no step named")); making it once more" >&2
    if [ -f "$run/$id.xvfb" ]; then kill "$(cat "$run/$id.xvfb")" >/dev/null 2>&1 || true; fi
    if [ -z "${QYM_WINEPREFIX:-}" ]; then
      WINEPREFIX="$run/prefix-$id" wineserver -k >/dev/null 2>&1 || true
      rm -rf "$run/prefix-$id"
    fi
    rm -f "$run/$id.failed"
    (make_environment "$id") || true
    [ -f "$run/$id.env" ] || {
      echo "with-wine: Wine environment $id could not be made again ($(cat "$run/$id.failed" 2>/dev/null || echo "no step named"))" >&2
      exit 1
    }
  fi
  resources+=("{\"id\": \"$id\", \"slots\": 1}")
done
(IFS=,; printf '{"version": {"major": 1, "minor": 0}, "local": [{"display": [%s]}]}\n' "${resources[*]}") \
  >"$run/displays.json"

set -a
# shellcheck disable=SC1091
. "$run/0.env"
set +a
export QYM_WINE_DISPLAYS="$run"
"$@"
