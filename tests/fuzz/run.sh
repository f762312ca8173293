#!/usr/bin/env bash
# Builds the libFuzzer target tests/fuzz/frame_fuzz.cpp with clang
# (AddressSanitizer and UndefinedBehaviorSanitizer) into build-fuzz/ and runs
# it for SECONDS (default 60) from the seeds it makes, keeping its corpus in
# build-fuzz/corpus. Exits non-zero when the build fails or the fuzzer finds
# a crash. Usage: tests/fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
out=build-fuzz
clang=$(command -v clang++-14 || command -v clang++)
mkdir -p "$out/corpus"
"$clang" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Isrc tests/fuzz/frame_fuzz.cpp src/recmgr/file_spec.cpp -o "$out/frame_fuzz"
# Seeds: a well-formed request, an answer, a small file specification, and a
# Read Many answer of one record (key length 2).
printf '\x00SRQ1\x88\x00\x00\x00\x1a\x00\x00\x00\x00\x00\x00\x00%0128d' 0 > "$out/corpus/seed-request"
printf '\x00SRA1\x86\x00\x00\x00\x00\x00\x00\x00\x00\x00%0128d' 0 > "$out/corpus/seed-answer"
printf '\x01\x10\x00\x00\x04\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x08\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' \
  > "$out/corpus/seed-spec"
printf '\x02\x02\x01\x00\x00\x00\x00\x00\x01\x00\x00\x00\x03\x00abckk' > "$out/corpus/seed-bulk"
"$out/frame_fuzz" -max_total_time="$seconds" -print_final_stats=1 "$out/corpus"
