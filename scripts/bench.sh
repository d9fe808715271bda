#!/usr/bin/env bash
# Builds and runs the benchmarks; BENCH_FILTER narrows them. Results also go
# to build/native/bench.json as Google Benchmark JSON.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
scripts/configure.sh native
exe=build/native/bench/qym_bench
[ -x "$exe" ] || { echo "no benchmarks built"; exit 0; }
"$exe" --benchmark_filter="${BENCH_FILTER:-.}" --benchmark_out=build/native/bench.json \
  --benchmark_out_format=json --benchmark_counters_tabular=true
