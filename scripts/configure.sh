#!/usr/bin/env bash
# Configures and builds one of the trees: native | win64 | fuzz; the
# program and its tests, or only the targets named after the tree (the
# benchmarks are built only so: scripts/bench.sh names qym_bench).
#
#   scripts/configure.sh native|win64|fuzz [target...]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
kind="${1:?native, win64 or fuzz}"
shift
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
# pch_defines,time_macros: ccache may then cache the sources that use a
# precompiled header (it hashes the header itself).
export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=true CCACHE_SLOPPINESS=pch_defines,time_macros
# ccache hashes every file a unit includes, the precompiled header too (90
# to 140 MB; 89 units of the win64 tree use one): without its inode cache
# it reads and hashes it again for each unit, some 2.5 processor seconds a
# unit, as much as the compile of a small test unit itself.
export CCACHE_INODECACHE=true
# With an empty cache (a new machine) ccache takes a unit's headers from the
# compiler's dependency list instead of running the preprocessor before
# each compile, which cost some 10 % more processor time for every unit.
# A cache that holds something keeps the preprocessor's pass: it finds a
# unit another work tree compiled (a unit names its sources by their full
# paths, so only the preprocessed text is the same). scripts/test.sh
# decides once for both trees (CCACHE_DEPEND set or not).
if [ -z "${CCACHE_DEPEND+set}" ] && [ -z "${CCACHE_NODEPEND+set}" ] &&
   [ "$(ccache --print-stats 2>/dev/null | awk '$1 == "files_in_cache" { print $2 }')" = 0 ]; then
  export CCACHE_DEPEND=true
fi
launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
case "$kind" in
  native)
    cmake -S . -B build/native -G Ninja "${launcher[@]}" >/dev/null
    ;;
  win64)
    jpeg="$(scripts/build-libjpeg-win64.sh | tail -n 1)"
    cmake -S . -B build/win64 -G Ninja "${launcher[@]}" \
      -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake -DQYM_EXTRA_ROOTS="$jpeg" \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
    ;;
  fuzz)
    cmake -S . -B build/fuzz -G Ninja "${launcher[@]}" \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQYM_FUZZ=ON -DQYM_BENCH=OFF >/dev/null
    ;;
  *) echo "unknown build: $kind" >&2; exit 2 ;;
esac
cmake --build "build/$kind" "${targets[@]}"
