#!/usr/bin/env bash
# Runs every fuzz target for longer than the test command does.
#   scripts/fuzz-long.sh [SECONDS_PER_TARGET] [TARGET...]
# SECONDS_PER_TARGET defaults to 600; the targets default to all of them
# (config_file postcard_reader memory_streams wifi_records). OMBRIX_FUZZ_JOBS
# runs that many fuzzing processes per target in parallel. The growing corpus
# is kept in build/fuzz-long/corpus/ between runs; a crash input is left in
# build/fuzz-long/crashes/<target>/: add it to tests/fuzz/regressions/<target>/
# with the fix.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$root/scripts/fuzz-lib.sh"

seconds="${1:-600}"
shift || true
targets="${*:-$fuzz_targets}"
parallel="${OMBRIX_FUZZ_JOBS:-1}"
dir="$root/build/fuzz-long"
mkdir -p "$root/build"

build_fuzzers "$dir"
for target in $targets; do
  extra=()
  if [ "$parallel" -gt 1 ]; then extra=(-fork="$parallel" -ignore_crashes=0); fi
  run_fuzzer "$dir" "$target" "$seconds" "$dir/corpus/$target" "${extra[@]}"
done
echo "fuzz-long: no failure in ${seconds}s per target"
