#!/usr/bin/env bash
# Builds the fuzz targets with clang and the sanitizers and runs every one
# of them, one after the other, for FUZZ_SECONDS (60) over a copy of its
# saved corpus (build/fuzz/corpus/<name>), with its dictionary
# (fuzz/<name>/dict) when it has one, the files it writes in /dev/shm. An
# input that faults is kept in build/fuzz/faults/, the run's output in
# build/fuzz/logs/<name>.log; a target that faults does not stop the
# others, and the run ends naming it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
QYM_WITH_FUZZ=1 scripts/setup.sh >/dev/null
scripts/configure.sh fuzz
seconds="${FUZZ_SECONDS:-60}"
# The targets that write files (a settings file saved and read again, the
# volumes of an archive) write them in memory where the machine has it: on
# a disk that other work keeps busy every run waits for it, and a run held
# there for seconds looks like a slow input.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
mkdir -p build/fuzz/faults build/fuzz/logs
faulted=()
for exe in build/fuzz/fuzz/*/fuzz_*; do
  [ -x "$exe" ] || continue
  name="$(basename "$exe")"; name="${name#fuzz_}"
  [ -z "${FUZZ_FILTER:-}" ] || [[ "$name" =~ $FUZZ_FILTER ]] || continue
  work="build/fuzz/corpus/$name"; mkdir -p "$work"
  cp -n fuzz/"$name"/corpus/* "$work"/ 2>/dev/null || true
  dict=(); [ ! -f fuzz/"$name"/dict ] || dict=(-dict=fuzz/"$name"/dict)
  echo "== $name: $seconds s"
  log="build/fuzz/logs/$name.log"
  "$exe" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=256 -timeout=10 \
    -artifact_prefix="build/fuzz/faults/$name-" "${dict[@]}" -print_final_stats=1 "$work" >"$log" 2>&1 ||
    faulted+=("$name")
  tail -n 12 "$log"
done
if [ ${#faulted[@]} -gt 0 ]; then
  echo "faulted: ${faulted[*]} (inputs in build/fuzz/faults/)"
  exit 1
fi
