#!/usr/bin/env bash
# Installs what the two builds and their tests need, once. Safe to run again.
#
#   scripts/setup.sh [win64|rest|bench]
#
# `win64` installs only what the win64 build needs (and fetches libjpeg's
# source, which that build cross-builds); `rest` all else: the native
# build's packages and the tests' (Wine, X, the peers the tests exchange
# files with). scripts/test.sh installs the rest beside the win64 build:
# on a new machine that is most of the packages' download and unpacking.
# Without an argument, both. `bench` also installs the libraries the
# benchmarks compare the program with (make bench): make test has no use
# for them, and on a new machine they are a hundred packages more to fetch
# and unpack.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
what="${1:-all}"

# python3: both builds run scripts; dpkg-dev: libjpeg's source is unpacked
# with it; make: .ci/run calls make test.
win64_pkgs=(cmake ninja-build make python3 googletest libjpeg62-turbo-dev dpkg-dev
            g++-mingw-w64-x86-64-posix libz-mingw-w64-dev nasm ccache)
# libpng, giflib and libtiff: the native image tests link them.
rest_pkgs=(g++ libgtest-dev libgmock-dev zlib1g-dev libpng-dev libgif-dev libtiff-dev
           wine wine64 xvfb xdotool x11-xkb-utils x11-xserver-utils fonts-wqy-microhei fonts-wine
           universal-ctags stress-ng p7zip-full zip unzip imagemagick libreoffice-calc-nogui chromium
           tinyproxy openssl python3-aiosmtpd iproute2)
case "$what" in
  win64) need_pkgs=("${win64_pkgs[@]}") ;;
  rest) need_pkgs=("${rest_pkgs[@]}") ;;
  all) need_pkgs=("${win64_pkgs[@]}" "${rest_pkgs[@]}") ;;
  bench) need_pkgs=("${win64_pkgs[@]}" "${rest_pkgs[@]}" libbenchmark-dev libpugixml-dev libssl-dev libmagickcore-dev) ;;
  *) echo "setup: win64, rest or bench, not $what" >&2; exit 2 ;;
esac
if [ "${QYM_WITH_FUZZ:-0}" = 1 ]; then need_pkgs+=(clang libclang-rt-14-dev); fi

# One query for all of them (one each took seconds on a busy machine).
# (It fails when a package is not known yet: that one is missing.)
installed=" $({ dpkg-query -W -f='${Package} ${Status}\n' "${need_pkgs[@]}" 2>/dev/null || true; } |
              awk '$NF == "installed" && $(NF-2) == "install" { printf "%s ", $1 }')"
missing=()
for p in "${need_pkgs[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  # The package lists once, with libjpeg's source list when its cross build
  # is still to be made (it then fetches the source too).
  if [ "$what" = rest ]; then
    $SUDO apt-get update -qq
  else
    "$here/scripts/build-libjpeg-win64.sh" --update >/dev/null
  fi
  # Without a sync after each file (dpkg's --force-unsafe-io): the
  # unpacking of a new machine's packages waits less for the disk.
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
    -o Dpkg::Options::=--force-unsafe-io "${missing[@]}" >/dev/null
fi

# libjpeg for Windows: `win64` only fetches its source, for the win64
# build to make it (scripts/configure.sh) while no apt-get runs.
case "$what" in
  rest) ;;
  win64) "$here/scripts/build-libjpeg-win64.sh" --fetch >/dev/null ;;
  *) "$here/scripts/build-libjpeg-win64.sh" >/dev/null ;;
esac
