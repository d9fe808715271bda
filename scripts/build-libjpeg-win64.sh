#!/usr/bin/env bash
# Cross-builds libjpeg-turbo (Debian's source package) as a static win64 library,
# once per package version, into a prefix kept between runs.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cache="${QYM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quillorymatic}"
ver="$(dpkg-query -W -f='${Version}' libjpeg62-turbo-dev 2>/dev/null || echo unknown)"
ver="${ver//[:~+]/_}"
prefix="$cache/libjpeg-win64-$ver"
if [ -f "$prefix/.done" ]; then echo "$prefix"; exit 0; fi

SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
work="$(mktemp -d)"
trap 'rm -rf "$work"; $SUDO rm -f /etc/apt/sources.list.d/qym-src.sources' EXIT
# A deb-src entry of our own, removed again afterwards.
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $SUDO tee /etc/apt/sources.list.d/qym-src.sources >/dev/null
else
  grep -h '^deb ' /etc/apt/sources.list 2>/dev/null | sed 's/^deb /deb-src /' | $SUDO tee /etc/apt/sources.list.d/qym-src.list >/dev/null
fi
$SUDO apt-get update -qq
chmod 777 "$work"
(cd "$work" && if [ "$(id -u)" = 0 ]; then su -s /bin/sh _apt -c "apt-get source -qq --download-only libjpeg-turbo" 2>/dev/null || apt-get source -qq --download-only libjpeg-turbo; else apt-get source -qq --download-only libjpeg-turbo; fi)
$SUDO rm -f /etc/apt/sources.list.d/qym-src.sources /etc/apt/sources.list.d/qym-src.list
$SUDO apt-get update -qq || true
(cd "$work" && dpkg-source -x --no-check ./*.dsc src >/dev/null)
cmake -S "$work/src" -B "$work/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_CROSSCOMPILING_EMULATOR= -DCMAKE_BUILD_TYPE=Release \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON \
  -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$work/build" >/dev/null
cmake --install "$work/build" >/dev/null
touch "$prefix/.done"
echo "$prefix"
