#!/usr/bin/env bash
# Builds the Windows tree and writes a PNG of every window of the program
# into build/gallery/, each shown in turn under Wine on a private Xvfb, at
# each screen resolution of QYM_GALLERY_DPI (default "96 144"): <page>.png
# at 96 dpi, <page>@<dpi>dpi.png at the others; then the manual's first
# page and its macro page as Chromium shows them (manual.png,
# manual-macros.png).
# Names of gallery pages as arguments write only those.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
scripts/configure.sh win64 >/dev/null
out="$here/build/gallery"
rm -rf "$out"
mkdir -p "$out"
cd build/win64/bin
QYM_GALLERY_OUT="$out" QYM_GALLERY_DPIS="${QYM_GALLERY_DPI:-96 144}" "$here/scripts/with-wine.sh" bash -c '
  set -euo pipefail
  for dpi in $QYM_GALLERY_DPIS; do
    # The resolution of the programs started from now on.
    wine reg add "HKCU\\Control Panel\\Desktop" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    dir="$QYM_GALLERY_OUT"
    [ "$dpi" = 96 ] || dir="$QYM_GALLERY_OUT/$dpi"
    mkdir -p "$dir"
    wine qym_gallery.exe --out "Z:${dir//\//\\}" "$@" | sed "s/\$/ ($dpi dpi)/"
    if [ "$dpi" != 96 ]; then
      for f in "$dir"/*.png; do [ -e "$f" ] && mv "$f" "$QYM_GALLERY_OUT/$(basename "$f" .png)@${dpi}dpi.png"; done
      rmdir "$dir"
    fi
  done
' gallery "$@"
# The manual beside the program as a browser shows it: its first page and
# its macro page (headless Chromium, the pages' own files only).
profile="$(mktemp -d)"
for shot in manual:manual.htm manual-macros:macros.htm; do
  chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$profile" --window-size=1024,1400 \
    --screenshot="$out/${shot%%:*}.png" "file://$here/build/win64/bin/docs6/409/${shot#*:}" >/dev/null 2>&1 ||
    echo "gallery: Chromium could not show ${shot#*:}" >&2
done
rm -rf "$profile"
echo "gallery: $(ls "$out" | wc -l) pictures in build/gallery/"
