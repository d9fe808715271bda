#!/usr/bin/env bash
# The latency of the phrase output under Wine: builds the Windows tree and
# runs the output latency benchmark (bench/wine/paste_latency_bench.cpp), which types
# "btw " into another program 25 times by keys and 25 times by clipboard
# and reports, from the last typed key, the time to the output's last key
# event (as the keyboard hook sees it) and to the phrase in the target.
# QYM_WINEPREFIX keeps a Wine prefix between runs.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$here"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
scripts/configure.sh win64 qym_paste_bench >"$log" 2>&1 || { cat "$log"; exit 1; }
scripts/with-wine.sh wine build/win64/bin/qym_paste_bench.exe \
  --gtest_filter='BenchPasteLatency.*' --gtest_brief=1 >"$log" 2>&1 || { cat "$log"; exit 1; }
grep '^paste_latency/' "$log"
