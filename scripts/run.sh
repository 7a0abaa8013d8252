#!/usr/bin/env bash
# Builds the optimised program folder and starts the application.
# Arguments are passed to the launcher (file names to open, switches).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKW_BUILD_TESTS=OFF >/dev/null
cmake --build build/release
exec build/release/bin/veldane "$@"
