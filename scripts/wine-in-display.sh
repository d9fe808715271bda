#!/usr/bin/env bash
# Runs a Windows program of the tests with Wine, in the display ctest gave
# the test: ctest hands each Windows test one "display" resource
# (CTEST_RESOURCE_GROUP_0_DISPLAY="id:<id>,slots:1"), and scripts/with-wine.sh
# --displays wrote the DISPLAY and WINEPREFIX of each into QYM_WINE_DISPLAYS.
# Without them (one environment, or a test list being read) it runs in the
# environment it was started in. A test of an OwnNetwork* suite runs in a
# network of its own.
#
# A test killed on its time-out leaves the programs it started running in
# its prefix, holding hotkeys, windows and the clipboard: the next test
# given that display first ends them (its wineserver goes, and comes back
# for the test). A display whose X server has gone fails the test, saying so.
set -euo pipefail

# A test of a suite named OwnNetwork* runs in a network of its own, made for
# it alone (scripts/in-own-network.sh, which comes back here inside it), on
# the display it was given, once the desktop the last test there left has
# gone.
run_in_own_network_when_asked() {
  [ -z "${QYM_OWN_NETWORK:-}${QYM_OWN_NETWORK_PROBLEM:-}" ] || return 0
  local arg own_network=0
  for arg in "$@"; do
    case "$arg" in
      --gtest_list_tests) return 0 ;;
      --gtest_filter=OwnNetwork*) own_network=1 ;;
    esac
  done
  [ "$own_network" = 1 ] || return 0
  wait_for_desktop_end
  exec "$(dirname "$0")/in-own-network.sh" "$@"
}

# The process of Wine's whose command line matches $1 (an extended regular
# expression) and that runs for this prefix ("none"). Read in the shell
# itself: a test looks for its desktop many times, and the processes
# started for each look (one for each Wine process of every display) cost
# a quick test as much processor time as its own work.
runs_in_prefix() {
  local dir entry
  local -a words environ
  for dir in /proc/[0-9]*; do
    { mapfile -d '' words <"$dir/cmdline"; } 2>/dev/null || continue
    [[ "${words[*]}" =~ $1 ]] || continue
    { mapfile -d '' environ <"$dir/environ"; } 2>/dev/null || continue
    for entry in "${environ[@]}"; do
      if [ "$entry" = "WINEPREFIX=$WINEPREFIX" ]; then
        echo "${dir#/proc/}"
        return 0
      fi
    done
  done
  echo none
}

# Whether process $1 runs (not ended, and not only waiting to be reaped).
still_runs() {
  local stat
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
  stat="${stat##*) }"
  [ "${stat%% *}" != Z ]
}

# Wine ends a prefix's desktop process (explorer.exe) about a second after
# the last program on it ended. A test that starts within that second may
# join the desktop as it closes, and the windows it makes, or the programs
# it starts, go with it (a program that ends at once, a foreground window
# that is none). A test starts once the desktop the last one left has gone:
# a second per test, at most ten, said when it is more.
#
# The desktop process is looked for once, and then only its own entry in
# /proc is watched, between waits in the shell itself (no process started
# twenty times a second).
wait_for_desktop_end() {
  [ -n "${WINEPREFIX:-}" ] || return 0
  local deadline=$((SECONDS + 10)) found pause
  # A pipe that this shell holds both ends of: reading it waits, and
  # nothing ever comes.
  exec {pause}<> <(:)
  while :; do
    found="$(runs_in_prefix 'explorer\.exe')"
    [ "$found" != none ] || break
    while still_runs "$found" && [ "$SECONDS" -lt "$deadline" ]; do
      read -r -t 0.02 -u "$pause" _ || true
    done
    if still_runs "$found"; then
      echo "wine-in-display: the desktop of $WINEPREFIX (process $found) still runs 10 s after the last test; this one starts beside it" >&2
      break
    fi
  done
  exec {pause}<&-
}

if [ -z "${CTEST_RESOURCE_GROUP_0_DISPLAY:-}" ] || [ -z "${QYM_WINE_DISPLAYS:-}" ]; then
  run_in_own_network_when_asked "$@"
  wait_for_desktop_end
  exec wine "$@"
fi
id="${CTEST_RESOURCE_GROUP_0_DISPLAY#id:}"
id="${id%%,*}"
env="$QYM_WINE_DISPLAYS/$id.env"
[ -f "$env" ] || { echo "wine-in-display: no Wine environment for display $id in $QYM_WINE_DISPLAYS" >&2; exit 1; }
set -a
# shellcheck disable=SC1090
. "$env"
set +a
xvfb="$QYM_WINE_DISPLAYS/$id.xvfb"
if [ -f "$xvfb" ] && ! kill -0 "$(cat "$xvfb")" 2>/dev/null; then
  echo "wine-in-display: the X server of display $id ($DISPLAY) has gone" >&2
  exit 1
fi
running="$QYM_WINE_DISPLAYS/$id.running"
if [ -f "$running" ]; then
  echo "wine-in-display: the last test on display $id did not end ($(cat "$running")); ending what it left running" >&2
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  wineserver -p >/dev/null 2>&1 </dev/null
fi
run_in_own_network_when_asked "$@"
# Wine ends the desktop process of a prefix a moment after the last program
# on it ends, and the next test starts it again: half a second and more of
# every test. A program of the tests' own beside the test executable holds
# the desktop of the display for the run (its wineserver ends it). The test
# starts once the keeper says it is on the desktop: the desktop process is
# then the keeper's child, not the test's, which would hold ctest's output
# of the test open for as long as it lives. QYM_DESKTOP_KEEPER=1 turns it
# on: whether the program tests pass as often with the desktop kept (its
# clipboard and tray live on between tests) is still to be shown.
keeper="${1%/*}/qym_desktop_keeper.exe"
held="$QYM_WINE_DISPLAYS/$id.keeper"
if [ "${QYM_DESKTOP_KEEPER:-0}" = 1 ] && [ -f "$keeper" ] &&
   ! { [ -f "$held" ] && grep -qs qym_desktop_keeper "/proc/$(cat "$held")/cmdline"; }; then
  said="$QYM_WINE_DISPLAYS/$id.keeper.fifo"
  rm -f "$said"
  mkfifo "$said"
  wine "$keeper" </dev/null >"$said" 2>/dev/null &
  echo $! >"$held"
  read -r -t 60 _ <"$said" || echo "wine-in-display: the desktop keeper of display $id did not start" >&2
  rm -f "$said"
fi
# Seconds since $1 ($EPOCHREALTIME), to the millisecond.
seconds_since() {
  local now="$EPOCHREALTIME" a b
  a="${1/[.,]/}" b="${now/[.,]/}"
  local ms=$(((10#$b - 10#$a) / 1000))
  printf '%d.%03d' $((ms / 1000)) $((ms % 1000))
}
launched="$EPOCHREALTIME"
[ "${QYM_DESKTOP_KEEPER:-0}" = 1 ] || wait_for_desktop_end
waited="$(seconds_since "$launched")"
echo "$*" >"$running"
# Wine's own messages (its errors, and each library its processes load) go
# to a file of the display, and into the test's output only when the test
# failed: a test that ends before it prints anything, or a program of the
# test that never comes up, then says what Wine did. Wine writes them to the
# standard error of each process: the test's own lines there are told
# apart and always shown. QYM_TEST_WINEDEBUG names other channels.
messages="$QYM_WINE_DISPLAYS/$id.wine-messages"
wine_line='^([0-9a-f]{4,8}:){0,2}(err|fixme|warn|trace):|^wine( client error)?[^ ]*: '
# The channels begin with -all, which Debian's wine command takes for
# a choice made: where Wine for 32-bit programs is missing it otherwise asks
# dpkg twice at each test, and says so in the test's output. They are
# Wine's default ones (err, fixme) and loaddll.
channels="${QYM_TEST_WINEDEBUG:--all,err+all,fixme+all,+loaddll}"
status=0
started="$EPOCHREALTIME"
WINEDEBUG="$channels" wine "$@" 2>"$messages" || status=$?
rm -f "$running"
grep -avE "$wine_line" "$messages" >&2 || true
if [ "$status" != 0 ]; then
  {
    echo "wine-in-display: $1 ended with status $status after $(seconds_since "$started") s on display $id ($DISPLAY)," \
      "started $waited s after its launch (the wait for the desktop the last test left)"
    echo "wine-in-display: now the prefix's desktop process is $(runs_in_prefix 'explorer\.exe')," \
      "its wineserver $(runs_in_prefix wineserver)"
    echo "wine-in-display: Wine's messages ($channels), the last 400:"
    grep -aE "$wine_line" "$messages" | tail -n 400 || true
    echo "wine-in-display: (end of Wine's messages)"
  } >&2
fi
# The desktop the test started may still write into the file: it goes unseen.
rm -f "$messages"
exit "$status"
