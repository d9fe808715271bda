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
"$here/scripts/with-wine.sh" wine qym_gallery.exe --out "Z:${out//\//\\}" "$@"
echo "gallery: $(ls "$out" | wc -l) pictures in build/gallery/"
