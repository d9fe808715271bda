#!/usr/bin/env bash
# `make run` (scripts/run.sh) starts the program as a user starts it: no
# switch, so no diagnostic log lands on the desktop; QYM_DEBUG=1 starts it
# with its log and, when the run ends, moves the log from the desktop into
# QYM_DEBUG_LOG. Wine and its tools are played by small stand-ins that note
# their command lines; the stand-in of the program writes "debug.txt" on the
# desktop when it is given "-debug", as the program does.
set -euo pipefail
root="${1:?the source folder}"
work="$(mktemp -d "${TMPDIR:-/tmp}/qym-run-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/home/Desktop"

cat >"$work/bin/wine" <<'STUB'
#!/usr/bin/env bash
echo "wine $*" >>"$QYM_TEST_CALLS"
case "$*" in
  "cmd /c echo %USERPROFILE%") printf 'C:\\users\\tester\r\n' ;;
  *quillorymatic.exe*)
    for a in "$@"; do [ "$a" = -debug ] && echo "Keyboard hook set" >"$QYM_TEST_HOME/Desktop/debug.txt"; done ;;
esac
exit 0
STUB
cat >"$work/bin/winepath" <<'STUB'
#!/usr/bin/env bash
# winepath -u 'C:\users\tester\<rest>' gives the stand-in home's <rest>.
rest="${2#C:\\users\\tester\\}"
echo "$QYM_TEST_HOME/${rest//\\//}"
STUB
for tool in wineserver wineboot; do printf '#!/bin/sh\nexit 0\n' >"$work/bin/$tool"; done
chmod +x "$work/bin/"*

run() {  # runs scripts/run.sh with the stand-ins and the given variables
  rm -f "$work/calls"
  env PATH="$work/bin:$PATH" DISPLAY=:99 QYM_WINEPREFIX="$work/prefix" QYM_TEST_CALLS="$work/calls" \
    QYM_TEST_HOME="$work/home" "$@" "$root/scripts/run.sh" >"$work/out" 2>&1
}
fail() { echo "FAILED: $*"; echo "--- calls:"; cat "$work/calls" 2>/dev/null; echo "--- output:"; cat "$work/out"; exit 1; }
program_line() { grep 'quillorymatic.exe' "$work/calls" || true; }

# As a user starts it.
run
line="$(program_line)"
[ -n "$line" ] || fail "the program was not started"
case " $line " in *" -debug "*) fail "started with -debug: $line" ;; esac
[ ! -e "$work/home/Desktop/debug.txt" ] || fail "a debug.txt was left on the desktop"
[ -f "$work/home/Documents/Quillorymatic/phrases.qyb" ] || fail "the sample phrases were not given"

# A further switch of the developer's goes on the command line.
run QYM_ARGS=-nohook
case " $(program_line) " in *" -nohook "*) ;; *) fail "QYM_ARGS was not passed: $(program_line)" ;; esac

# With the developer's log.
run QYM_DEBUG=1 QYM_DEBUG_LOG="$work/logs/run.txt"
case " $(program_line) " in *" -debug "*) ;; *) fail "QYM_DEBUG=1 did not start with -debug: $(program_line)" ;; esac
[ ! -e "$work/home/Desktop/debug.txt" ] || fail "the log stayed on the desktop"
grep -q "Keyboard hook set" "$work/logs/run.txt" 2>/dev/null || fail "the log is not in QYM_DEBUG_LOG"
echo "run.sh: passed"
