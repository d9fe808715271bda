#!/usr/bin/env bash
# Builds both trees and runs every test of both; ends with one summary line.
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
jobs="$(nproc)"
status=0

# Where the time goes, printed before the summary: each step's seconds
# (.ci/run gives its installation of the win64 build's packages as
# QYM_SETUP_SECONDS).
steps=()
[[ "${QYM_SETUP_SECONDS:-}" =~ ^[0-9]+$ ]] && steps+=("setup: the win64 build's packages=$QYM_SETUP_SECONDS")
step_start=$SECONDS
step_done() { steps+=("$1=$((SECONDS - step_start))"); step_start=$SECONDS; }

# What the win64 build needs, then all else (the native build's packages
# and the tests': Wine, X, the peers the tests exchange files with),
# installed beside the win64 build: on a new machine that is most of the
# packages' download and unpacking. The native build and the tests wait
# for it. (Both are done at once where they are installed; .ci/run
# installs the first part itself.)
scripts/setup.sh win64 || exit 1
packages_dir="$(mktemp -d)"
(
  started=$SECONDS
  scripts/setup.sh rest >"$packages_dir/log" 2>&1
  echo "$? $((SECONDS - started))" >"$packages_dir/result"
) &
packages_installer=$!

# A new machine's empty compiler cache stays without the preprocessor's
# pass for both trees (scripts/configure.sh), not only for the first.
if [ "$(ccache --print-stats 2>/dev/null | awk '$1 == "files_in_cache" { print $2 }')" = 0 ]; then
  export CCACHE_DEPEND=true
fi
# (A failed build lets apt-get end first: dpkg stopped halfway leaves
# packages half installed.)
scripts/configure.sh win64 || { wait "$packages_installer"; exit 1; }
step_done "win64 build"

# The other packages, if they are not installed yet.
wait "$packages_installer"
read -r packages_installed packages_seconds <"$packages_dir/result" 2>/dev/null || packages_installed=1
grep -E '^setup: installing' "$packages_dir/log" || true
[[ "${packages_seconds:-}" =~ ^[0-9]+$ ]] && steps+=("+setup: the other packages, beside the win64 build=$packages_seconds")
if [ "$packages_installed" != 0 ]; then
  echo "setup: the packages of the native build and the tests could not be installed (scripts/setup.sh rest); no test ran. Its last lines:"
  tail -n 30 "$packages_dir/log"
  rm -rf "$packages_dir"
  exit 1
fi
rm -rf "$packages_dir"
step_done "setup: the other packages, the part after the win64 build"

# The Windows tests spend much of their time waiting (keys typed at a set
# pace, a dialog coming up), so the native tree is built beside them at the
# lowest priority, on the processor time they leave; its tests run after
# them. Its output is kept and shown once the Windows tests are done.
native_dir="$(mktemp -d)"
(
  started=$SECONDS
  nice -n 19 scripts/configure.sh native >"$native_dir/log" 2>&1
  echo "$? $((SECONDS - started))" >"$native_dir/result"
) &
native_builder=$!

run_ctest() {  # label, then ctest arguments; sets `ran`, `failed_now` and `summary` (empty: none)
  local label="$1"; shift
  local log; log="$(mktemp)"
  "$@" 2>&1 | tee "$log" | grep -E '^(\s*[0-9]+/[0-9]+ Test|.*tests passed|The following tests FAILED|\s+[0-9]+ - )' || true
  local line; line="$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)"
  ran=0; failed_now=0; summary="$line"
  if [ -z "$line" ]; then
    echo "$label: no test summary; the run ended so:"; tail -n 20 "$log"; status=1
  else
    ran="$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")"
    failed_now="$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")"
    if [ "$failed_now" != 0 ]; then
      # What each failing test printed, so that a run elsewhere (CI) shows
      # why it failed and not only that it did.
      echo "== $label: what the failing tests printed"
      awk '
        /^ *[0-9]+\/[0-9]+ Test +#[0-9]+:/ { show = ($0 ~ /\*\*\*(Failed|Exception|Timeout)|Not Run/); n = 0 }
        /^ *Start +[0-9]+:/ { show = 0 }
        /^The following tests FAILED/ || /^[0-9]+% tests passed/ { show = 0 }
        show && n++ < 150 { print }
      ' "$log"
      grep -A200 'The following tests FAILED' "$log" | head -50
    fi
  fi
  rm -f "$log"
}

# What the GoogleTest result files in a folder hold: the files, their test
# cases, the failed ones and the files with a failed case.
gtest_results() {
  python3 - "$1" <<'PY'
import glob, re, sys
n = t = f = e = 0
for p in glob.glob(sys.argv[1] + "/*.xml"):
    head = open(p, encoding="utf-8", errors="replace").read(4096)
    m = re.search(r'<testsuites tests="(\d+)" failures="(\d+)" disabled="\d+" errors="(\d+)"', head)
    if m:
        bad = int(m.group(2)) + int(m.group(3))
        n += 1; t += int(m.group(1)); f += bad; e += bad > 0
print(n, t, f, e)
PY
}

all_total=0; all_failed=0
# The Windows tests run on several X displays at once, each with its own
# Wine prefix and wineserver (scripts/with-wine.sh --displays); a test has
# its display to itself. One display for each processor, and at least
# three: much of a Windows test's time is waiting (keys typed at a set
# pace, the clipboard's delay, a dialog coming up), and on a machine of two
# processors a third display keeps them busy (a fresh such machine then
# runs these tests in some 21 minutes instead of 29). QYM_TEST_DISPLAYS sets
# how many.
displays="${QYM_TEST_DISPLAYS:-$((jobs < 3 ? 3 : jobs))}"
[[ "$displays" =~ ^[1-9][0-9]*$ ]] || { echo "QYM_TEST_DISPLAYS is a number of X displays, not $displays"; exit 2; }
echo "== win64 tests under Wine, on $displays displays"
# A Windows test that fails is run once more, in a new Wine prefix and X
# display: Wine can stumble while starting a process, which says nothing
# about the program. Every test that needed the second run is listed with
# its first failure and counted in the summary.
junit="$here/build/win64/test-results.xml"
junit_again="$here/build/win64/test-results-again.xml"
# The list --rerun-failed reads is the one this run writes, never an older one.
rm -f "$junit" "$junit_again" build/win64/Testing/Temporary/LastTestsFailed*.log
# The entries that run many test cases in one process (InOneProcess.*)
# write each case's result there.
rm -rf build/win64/test-results
run_ctest win64 scripts/with-wine.sh --displays "$displays" ctest --test-dir build/win64 -j $((displays + 1)) \
  --output-on-failure --timeout 300 --output-junit "$junit"
win_total=$ran win_failed=$failed_now retried=0 retry_report=""
step_done "win64 tests under Wine"
if [ -z "$summary" ]; then
  # The run broke off (a display or prefix that could not be made, ctest
  # itself): nothing to run again, and the summary says it failed.
  win_failed=1
elif [ "$win_failed" != 0 ]; then
  # One at a time, on one display of a new Wine prefix: a test that fails
  # only beside others, or only after another test on its display, passes
  # here and is listed as retried.
  echo "== win64 tests that failed, run once more, one at a time"
  run_ctest win64-again scripts/with-wine.sh ctest --test-dir build/win64 --rerun-failed \
    --output-on-failure --timeout 300 --output-junit "$junit_again"
  step_done "win64 tests that failed, run again"
  retry_report="$(python3 scripts/retried.py "$junit" "$junit_again")"
  read -r retried failed_twice <<<"$(head -n 1 <<<"$retry_report")"
  if [[ "$retried" =~ ^[0-9]+$ && "$failed_twice" =~ ^[0-9]+$ ]] &&
     [ $((retried + failed_twice)) = "$win_failed" ]; then
    win_failed=$failed_twice
  else
    echo "cannot tell which tests passed when run once more"; retried=0
  fi
fi
# A test process that joined Wine's desktop as it closed ran its tests once
# more in a new process (tests/support/win32/win32_main.cpp): such a test
# needed a second try too, and is listed and counted so.
run_again_report=""
if [ -f "$junit" ]; then
  run_again_report="$(python3 scripts/retried.py --run-again "$junit")"
  run_again="$(head -n 1 <<<"$run_again_report")"
  if [[ "$run_again" =~ ^[0-9]+$ ]]; then
    retried=$((retried + run_again))
  else
    echo "cannot tell which tests ran again in a new process"; run_again_report=""
  fi
fi
# Count the test cases of the entries that ran many in one process rather
# than the entries; a failed entry counts its failed cases (the results
# of its last run).
if ls build/win64/test-results/*.xml >/dev/null 2>&1; then
  read -r entries cases fails failing < <(gtest_results build/win64/test-results)
  echo "win64: $cases test cases in $entries entries of many, $((win_total - entries)) entries of one"
  win_total=$((win_total - entries + cases)); win_failed=$((win_failed - failing + fails))
fi
all_total=$((all_total + win_total)); all_failed=$((all_failed + win_failed))
[ "$win_failed" = 0 ] || status=1

# The native build, if it is not done yet, then its tests.
wait "$native_builder"
step_done "native build, the part after the Windows tests"
read -r native_built native_seconds <"$native_dir/result" 2>/dev/null || native_built=1
echo "== native build (beside the Windows tests)"
grep -E '^(FAILED|ninja: build stopped)|error:' "$native_dir/log" | head -n 40 || true
[[ "${native_seconds:-}" =~ ^[0-9]+$ ]] && steps+=("+native build, beside the Windows tests=$native_seconds")
if [ "$native_built" != 0 ]; then
  echo "the native build failed; its last lines:"; tail -n 30 "$native_dir/log"
  rm -rf "$native_dir"
  exit 1
fi
rm -rf "$native_dir"
echo "== native tests"
rm -rf build/native/test-results
run_ctest native ctest --test-dir build/native -j "$jobs" --output-on-failure --timeout 600
native_entries=$ran native_failed=$failed_now
step_done "native tests"
all_total=$((all_total + ran)); all_failed=$((all_failed + failed_now))
[ "$failed_now" = 0 ] || status=1
# Count the test cases inside the native executables rather than the
# executables themselves.
if ls build/native/test-results/*.xml >/dev/null 2>&1; then
  read -r _ cases fails _ < <(gtest_results build/native/test-results)
  echo "native: $((cases - fails)) of $cases test cases passed"
  all_total=$((all_total - native_entries + cases)); all_failed=$((all_failed - native_failed + fails))
fi

# Every skipped test says why: a facility of the machine it needs and did
# not find, or what it cannot check here.
skip_report="$(python3 scripts/skipped.py build/native/test-results/*.xml "$junit" \
  $(ls build/win64/test-results/*.xml 2>/dev/null))"
skipped="$(head -n 1 <<<"$skip_report")"
[[ "$skipped" =~ ^[0-9]+$ ]] || { echo "cannot list the skipped tests"; skipped=0; status=1; }
if [ "$skipped" != 0 ]; then
  echo "== skipped tests, and why"
  tail -n +2 <<<"$skip_report"
fi

if [ "$retried" != 0 ]; then
  echo "== tests that passed only when run again, and how they failed first"
  [ -z "$retry_report" ] || tail -n +2 <<<"$retry_report" | grep -v ' failed twice$'
  [ -z "$run_again_report" ] || tail -n +2 <<<"$run_again_report"
fi

python3 scripts/time-breakdown.py "${steps[@]}" --junit "$junit" \
  --gtest $(ls build/native/test-results/*.xml 2>/dev/null) || true

echo "$((all_total - all_failed - skipped)) passed, $all_failed failed, $skipped skipped, $retried retried"
exit $status
