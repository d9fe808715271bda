#!/usr/bin/env bash
# scripts/wine-in-display.sh runs a Windows test in the display ctest gave
# it and keeps Wine's own messages apart: a test that fails shows them with
# what it was doing, one that passes shows only its own lines. Wine is
# played by a stand-in that prints a line of the test's on each output and
# Wine's messages on standard error, and ends with the status it is given.
set -euo pipefail
root="${1:?the source folder}"
work="$(mktemp -d "${TMPDIR:-/tmp}/qym-wid-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/displays"

cat >"$work/bin/wine" <<'STUB'
#!/usr/bin/env bash
echo "WINEDEBUG=$WINEDEBUG" >"$QYM_TEST_SEEN"
echo "a line of the test"
echo "typing again: it stopped short" >&2
echo "0024:trace:loaddll:build_module Loaded L\"C:\\windows\\system32\\user32.dll\"" >&2
echo "0024:err:win:get_desktop_window failed to start explorer" >&2
echo "wine: could not load kernel32.dll" >&2
exit "$QYM_TEST_STATUS"
STUB
chmod +x "$work/bin/wine"
printf 'DISPLAY=:99\nWINEPREFIX=%q\n' "$work/prefix" >"$work/displays/0.env"

fail() { echo "FAILED: $*"; echo "--- output:"; cat "$work/out"; exit 1; }

# status | Wine's messages shown
cases=(
  "0|no"
  "1|yes"
  "3|yes"
)
for c in "${cases[@]}"; do
  IFS='|' read -r status shown <<<"$c"
  got=0
  env PATH="$work/bin:$PATH" QYM_WINE_DISPLAYS="$work/displays" CTEST_RESOURCE_GROUP_0_DISPLAY="id:0,slots:1" \
    QYM_TEST_STATUS="$status" QYM_TEST_SEEN="$work/seen" \
    "$root/scripts/wine-in-display.sh" "$work/qym_win32_tests.exe" --gtest_filter=A.B >"$work/out" 2>&1 || got=$?
  [ "$got" = "$status" ] || fail "status $status came back as $got"
  grep -q "^a line of the test$" "$work/out" || fail "status $status: the test's output is missing"
  grep -q "^typing again: it stopped short$" "$work/out" || fail "status $status: the test's standard error is missing"
  grep -q "err+all" "$work/seen" || fail "Wine ran without its error channel: $(cat "$work/seen")"
  if [ "$shown" = yes ]; then
    for line in "ended with status $status after" "get_desktop_window failed" "Loaded L" "could not load kernel32" \
                "desktop process is none"; do
      grep -qF "$line" "$work/out" || fail "status $status: \"$line\" is not shown"
    done
  else
    ! grep -qE "err:|trace:|^wine:|wine-in-display" "$work/out" || fail "a test that passed shows Wine's messages"
  fi
  [ -z "$(ls "$work/displays" | grep -v '^0\.env$')" ] || fail "status $status left $(ls "$work/displays")"
done
echo "wine-in-display.sh: passed"
