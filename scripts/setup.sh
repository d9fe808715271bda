#!/usr/bin/env bash
# Installs what the two builds and their tests need, once. Safe to run again.
# `scripts/setup.sh bench` also installs the libraries the benchmarks compare
# the program with (make bench): make test has no use for them, and on a new
# machine they are a hundred packages more to fetch and unpack.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

need_pkgs=(g++ cmake ninja-build make python3 libgtest-dev libgmock-dev googletest zlib1g-dev
           libjpeg62-turbo-dev dpkg-dev
           g++-mingw-w64-x86-64-posix libz-mingw-w64-dev nasm ccache wine wine64 xvfb
           xdotool x11-xkb-utils x11-xserver-utils fonts-wqy-microhei fonts-wine universal-ctags stress-ng
           p7zip-full zip unzip libpng-dev libgif-dev
           libtiff-dev imagemagick libreoffice-calc-nogui chromium
           tinyproxy openssl python3-aiosmtpd iproute2)
if [ "${1:-}" = bench ]; then need_pkgs+=(libbenchmark-dev libpugixml-dev libssl-dev libmagickcore-dev); fi
if [ "${QYM_WITH_FUZZ:-0}" = 1 ]; then need_pkgs+=(clang libclang-rt-14-dev); fi

missing=()
for p in "${need_pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

"$here/scripts/build-libjpeg-win64.sh"
