#!/usr/bin/env bash
# Runs one benchmark program three times: pinned to one processor, to two,
# and on every processor the machine has, with taskset; the record manager
# (and a private PostgreSQL cluster) that the benchmark starts inherits its
# affinity, so both sides of every request share the processors given.
# Prints the result lines of each run under a heading of its processors.
# Usage: bench/pinned.sh BUILD_DIR PROGRAM [benchmark arguments ...]
#   e.g. bench/pinned.sh build-release end_of_day_bench --benchmark_filter=FinaliseDay
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR PROGRAM [benchmark arguments ...]" >&2
  exit 2
fi
build=$1
program=$2
shift 2
binary="$build/bin/$program"
[ -x "$binary" ] || { echo "$binary: not built" >&2; exit 1; }
all=$(( $(nproc --all) - 1 ))
for cpus in 0 0,1 "0-$all"; do
  echo "== $program on processors $cpus"
  (cd "$build" && taskset -c "$cpus" "bin/$program" "$@" 2>&1) | grep -E ' [0-9.]+ (ns|us|ms|s) +[0-9.]+ (ns|us|ms|s) |rror' || true
done
