#!/usr/bin/env bash
# What the keyboard hook's ordering of keys costs, on the real program under
# Wine: builds the Windows tree and runs the BenchKeyOrder suite of the Win32
# tests (left out of ctest). Prints the figures and writes them as Google
# Benchmark JSON to the file given as the first argument (default
# build/win64/key-order-bench.json): key_delay/ours against key_delay/nohook
# (a key that triggers nothing, with and without the program, until the
# target shows it), key_pass/ours against key_pass/barehook (the same keys
# until they have passed the program's hook) and
# trigger_to_output/fullspeed (an autotext's blank to its phrase in the
# target while keys keep coming 1 ms apart). QYM_WINEPREFIX keeps a Wine
# prefix.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$here"
out="$(realpath -m "${1:-build/win64/key-order-bench.json}")"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
scripts/configure.sh win64 >"$log" 2>&1 || { cat "$log"; exit 1; }
rm -f "$out"
QYM_BENCH_OUT="$out" scripts/with-wine.sh bash -c '
  QYM_BENCH_JSON="$(winepath -w "$QYM_BENCH_OUT")" WINEPATH= wine build/win64/bin/qym_win32_tests.exe \
    --gtest_filter="BenchKeyOrder.*" --gtest_brief=1
' >"$log" 2>&1 || { cat "$log"; exit 1; }
grep -E '^(key_delay|key_pass|trigger_to_output)' "$log"
test -s "$out" && echo "JSON: $out"
