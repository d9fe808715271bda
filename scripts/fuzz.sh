#!/usr/bin/env bash
# Builds the fuzz targets with clang and the sanitizers and runs each for
# FUZZ_SECONDS (60) over a copy of its saved corpus, with its dictionary
# (fuzz/<name>/dict) when it has one.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
QYM_WITH_FUZZ=1 scripts/setup.sh >/dev/null
scripts/configure.sh fuzz
seconds="${FUZZ_SECONDS:-60}"
for exe in build/fuzz/fuzz/*/fuzz_*; do
  [ -x "$exe" ] || continue
  name="$(basename "$exe")"; name="${name#fuzz_}"
  [ -z "${FUZZ_FILTER:-}" ] || [[ "$name" =~ $FUZZ_FILTER ]] || continue
  work="build/fuzz/corpus/$name"; mkdir -p "$work"
  cp -n fuzz/"$name"/corpus/* "$work"/ 2>/dev/null || true
  dict=(); [ ! -f fuzz/"$name"/dict ] || dict=(-dict=fuzz/"$name"/dict)
  echo "== $name: $seconds s"
  "$exe" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=256 -timeout=10 \
    "${dict[@]}" -print_final_stats=1 "$work" 2>&1 | tail -n 12
done
