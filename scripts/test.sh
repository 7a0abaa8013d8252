#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
# The output ends with CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
# The same tree built again in another folder reuses the compiler cache: paths below the
# source root are hashed relative to it, and the working folder is left out of the hash.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# The test programs share a precompiled header, which the cache takes only with these.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# The sanitized build compiles with clang, which compiles this code about twice as fast as GCC
# unoptimised; the program users run (scripts/run.sh) stays with GCC.
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKW_SANITIZE=ON -DKW_BUILD_TESTS=ON \
  -DKW_UNITY_BUILD=ON -DKW_WERROR=ON -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build build/test -j "$jobs"
cd build/test
exec ctest --output-on-failure -j "$jobs" --timeout 600
