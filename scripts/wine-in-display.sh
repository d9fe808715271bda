#!/usr/bin/env bash
# Runs a Windows program of the tests with Wine, in the display ctest gave
# the test: ctest hands each Windows test one "display" resource
# (CTEST_RESOURCE_GROUP_0_DISPLAY="id:<id>,slots:1"), and scripts/with-wine.sh
# --displays wrote the DISPLAY and WINEPREFIX of each into QYM_WINE_DISPLAYS.
# Without them (one environment, or a test list being read) it runs in the
# environment it was started in.
set -euo pipefail
if [ -n "${CTEST_RESOURCE_GROUP_0_DISPLAY:-}" ] && [ -n "${QYM_WINE_DISPLAYS:-}" ]; then
  id="${CTEST_RESOURCE_GROUP_0_DISPLAY#id:}"
  id="${id%%,*}"
  env="$QYM_WINE_DISPLAYS/$id.env"
  [ -f "$env" ] || { echo "wine-in-display: no Wine environment for display $id in $QYM_WINE_DISPLAYS" >&2; exit 1; }
  set -a
  # shellcheck disable=SC1090
  . "$env"
  set +a
fi
exec wine "$@"
