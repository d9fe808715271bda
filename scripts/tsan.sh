#!/usr/bin/env bash
# Builds the native tests of code that runs on threads of its own under
# ThreadSanitizer (build/tsan) and runs them: the tree's validation worker,
# with its run of 100,000 random changes made while it builds.
# Usage: scripts/tsan.sh [gtest filter]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
filter="${1:-ValidationWorker.*}"
export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=true
cmake -S . -B build/tsan -G Ninja -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DQYM_TSAN=ON -DQYM_BENCH=OFF >/dev/null
ninja -C build/tsan -j "${QYM_JOBS:-4}" tree_tests
# A report fails the run (exit code 66), not only a crash.
TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}" \
  build/tsan/tests/controls/tree/tree_tests --gtest_filter="$filter" --gtest_brief=1
