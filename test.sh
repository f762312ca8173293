#!/usr/bin/env bash
# Configures, builds and runs every test. Usage: ./test.sh [--sanitize]
# Exits non-zero when the build or any test fails.
set -euo pipefail
cd "$(dirname "$0")"
build=build
extra=()
if [[ "${1:-}" == "--sanitize" ]]; then
  build=build-sanitize
  extra=(-DSHIPTAB_SANITIZE=ON -DSHIPTAB_BENCH=OFF)
fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" "${extra[@]}" >/dev/null
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 300
