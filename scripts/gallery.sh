#!/usr/bin/env bash
# Builds the Windows tree and writes a PNG of every window of the program
# into build/gallery/, each shown in turn under Wine on a private Xvfb.
# Names of gallery pages as arguments write only those.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
scripts/configure.sh win64 >/dev/null
out="$here/build/gallery"
rm -rf "$out"
mkdir -p "$out"
cd build/win64/bin
# At 96 dpi into build/gallery/, then at 144 dpi (the screen resolution of
# programs started after it is set) into build/gallery/144dpi/.
mkdir -p "$out/144dpi"
"$here/scripts/with-wine.sh" bash -c '
  set -e
  wine qym_gallery.exe --out "$1" "${@:3}"
  wine reg add "HKCU\Control Panel\Desktop" /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
  wine qym_gallery.exe --out "$2" "${@:3}"
' gallery "Z:${out//\//\\}" "Z:${out//\//\\}\\144dpi" "$@"
echo "gallery: $(ls "$out"/*.png | wc -l) pictures at 96 dpi in build/gallery/, $(ls "$out"/144dpi | wc -l) at 144 dpi in build/gallery/144dpi/"
