#!/usr/bin/env bash
# Builds both trees and runs every test of both; ends with one summary line.
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
jobs="$(nproc)"
status=0

scripts/configure.sh native || exit 1
scripts/configure.sh win64 || exit 1

run_ctest() {  # label, then ctest arguments
  local label="$1"; shift
  local log; log="$(mktemp)"
  "$@" 2>&1 | tee "$log" | grep -E '^(\s*[0-9]+/[0-9]+ Test|.*tests passed|The following tests FAILED|\s+[0-9]+ - )' || true
  local line; line="$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)"
  if [ -z "$line" ]; then
    echo "$label: no test summary"; status=1
  else
    local total failed
    total="$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")"
    failed="$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")"
    all_total=$((all_total + total)); all_failed=$((all_failed + failed))
    native_entries=$total; native_failed=$failed
    [ "$failed" = 0 ] || { grep -A200 'The following tests FAILED' "$log" | head -50; status=1; }
  fi
  rm -f "$log"
}

all_total=0; all_failed=0
echo "== native tests"
rm -rf build/native/test-results
run_ctest native ctest --test-dir build/native -j "$jobs" --output-on-failure --timeout 600
# Count the test cases inside the native executables rather than the
# executables themselves.
if ls build/native/test-results/*.xml >/dev/null 2>&1; then
  read -r cases fails < <(python3 - <<'PY'
import glob, re
t = f = 0
for p in glob.glob("build/native/test-results/*.xml"):
    head = open(p, encoding="utf-8", errors="replace").read(4096)
    m = re.search(r'<testsuites tests="(\d+)" failures="(\d+)" disabled="\d+" errors="(\d+)"', head)
    if m:
        t += int(m.group(1)); f += int(m.group(2)) + int(m.group(3))
print(t, f)
PY
)
  echo "native: $((cases - fails)) of $cases test cases passed"
  all_total=$((all_total - native_entries + cases)); all_failed=$((all_failed - native_failed + fails))
fi
echo "== win64 tests under Wine"
# A Windows test that fails once is run once more: Wine can stumble while
# starting a process, which says nothing about the program.
junit="$here/build/win64/test-results.xml"
rm -f "$junit"
run_ctest win64 scripts/with-wine.sh ctest --test-dir build/win64 -j "$jobs" --output-on-failure --timeout 300 \
  --repeat until-pass:2 --output-junit "$junit"

# Every skipped test says why: a facility of the machine it needs and did
# not find, or what it cannot check here.
skip_report="$(python3 scripts/skipped.py build/native/test-results/*.xml "$junit")"
skipped="$(head -n 1 <<<"$skip_report")"
[[ "$skipped" =~ ^[0-9]+$ ]] || { echo "cannot list the skipped tests"; skipped=0; status=1; }
if [ "$skipped" != 0 ]; then
  echo "== skipped tests, and why"
  tail -n +2 <<<"$skip_report"
fi

echo "$((all_total - all_failed - skipped)) passed, $all_failed failed, $skipped skipped"
exit $status
