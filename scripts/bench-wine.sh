#!/usr/bin/env bash
# The benchmarks run on the real program under Wine and Xvfb: builds the
# Windows tree and runs qym_wine_bench.exe in a Wine environment of its own.
# Writes Google Benchmark JSON to the file given as the first argument
# (default build/win64/wine-bench.json); BENCH_FILTER narrows the runs
# (program_ready, editor_open, options_open, trigger_to_output, tree_page_scroll,
# menu_painted, menu_request_to_paint), QYM_WINE_BENCH_ROUNDS sets the number
# of measured rounds. QYM_WINEPREFIX keeps a Wine prefix.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
out="${1:-build/win64/wine-bench.json}"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
scripts/configure.sh win64 qym_wine_bench >"$log" 2>&1 || { cat "$log"; exit 1; }
command -v xdotool >/dev/null || echo "bench-wine: xdotool is missing, trigger_to_output is skipped" >&2
# The driver writes inside the prefix; the JSON is copied out afterwards.
QYM_BENCH_OUT="$(realpath -m "$out")" scripts/with-wine.sh bash -c '
  wine build/win64/bin/qym_wine_bench.exe --benchmark_filter="${BENCH_FILTER:-.}" \
    "--benchmark_out=$(winepath -w "$QYM_BENCH_OUT")" ${QYM_WINE_BENCH_ROUNDS:+--rounds=$QYM_WINE_BENCH_ROUNDS}
' 2>&1 | grep -v '^wine: ' >&2
test -s "$out"
