#!/usr/bin/env bash
# Cross-builds libjpeg-turbo (Debian's source package) as a static win64 library,
# once per package version, into a prefix kept between runs; prints the prefix.
#
#   scripts/build-libjpeg-win64.sh           fetches the source if needed, builds
#   scripts/build-libjpeg-win64.sh --fetch   only fetches the source (apt-get), if
#                                            the library is not built yet and the
#                                            source not fetched
#   scripts/build-libjpeg-win64.sh --update  apt-get update, with the source's list
#                                            if the library is not built yet, and
#                                            the source fetched anew
#   scripts/build-libjpeg-win64.sh --prefix  only prints the prefix
#
# scripts/setup.sh fetches the source with its own package lists, so that
# the build itself runs no apt-get: scripts/test.sh builds while apt-get
# installs the native build's and the tests' packages.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
mode="${1:-build}"
cache="${QYM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quillorymatic}"
ver="$(dpkg-query -W -f='${Version}' libjpeg62-turbo-dev 2>/dev/null || echo unknown)"
ver="${ver//[:~+]/_}"
prefix="$cache/libjpeg-win64-$ver"
source="$cache/libjpeg-source"
case "$mode" in
  --prefix) echo "$prefix"; exit 0 ;;
  --fetch|--update|build) ;;
  *) echo "build-libjpeg-win64: --fetch, --update or --prefix, not $mode" >&2; exit 2 ;;
esac
SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
if [ -f "$prefix/.done" ]; then
  [ "$mode" != --update ] || $SUDO apt-get update -qq
  echo "$prefix"
  exit 0
fi

# The source package, fetched with the package lists of this moment (and
# so of the version apt-get installs now); a source of another version is
# fetched again.
fetch() {
  rm -rf "$source"
  mkdir -p "$source"
  chmod 777 "$source"
  trap '$SUDO rm -f /etc/apt/sources.list.d/qym-src.sources /etc/apt/sources.list.d/qym-src.list' EXIT
  # A deb-src entry of our own, removed again afterwards (the source lists
  # it brought stay until the next apt-get update, unused).
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $SUDO tee /etc/apt/sources.list.d/qym-src.sources >/dev/null
  else
    grep -h '^deb ' /etc/apt/sources.list 2>/dev/null | sed 's/^deb /deb-src /' | $SUDO tee /etc/apt/sources.list.d/qym-src.list >/dev/null
  fi
  $SUDO apt-get update -qq
  (cd "$source" && if [ "$(id -u)" = 0 ]; then su -s /bin/sh _apt -c "apt-get source -qq --download-only libjpeg-turbo" 2>/dev/null || apt-get source -qq --download-only libjpeg-turbo; else apt-get source -qq --download-only libjpeg-turbo; fi)
  $SUDO rm -f /etc/apt/sources.list.d/qym-src.sources /etc/apt/sources.list.d/qym-src.list
  trap - EXIT
}
# The source's version, as the installed package names it.
fetched_version() {
  local dsc; dsc="$(ls "$source"/*.dsc 2>/dev/null | head -n 1)"
  [ -n "$dsc" ] && sed -n 's/^Version: //p' "$dsc" | head -n 1 | tr ':~+' '___'
}
if [ "$mode" = --update ]; then
  fetch
  exit 0
elif [ "$mode" = --fetch ]; then
  [ "$ver" != unknown ] && [ "$(fetched_version)" = "$ver" ] || fetch
  exit 0
fi
[ "$(fetched_version)" = "$ver" ] || fetch

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$work" && dpkg-source -x --no-check "$source"/*.dsc src >/dev/null)
cmake -S "$work/src" -B "$work/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_CROSSCOMPILING_EMULATOR= -DCMAKE_BUILD_TYPE=Release \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON \
  -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$work/build" >/dev/null
cmake --install "$work/build" >/dev/null
touch "$prefix/.done"
echo "$prefix"
