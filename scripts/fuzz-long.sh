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
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

seconds="${1:-600}"
shift || true
parallel="${OMBRIX_FUZZ_JOBS:-1}"
args=""
if [ "$parallel" -gt 1 ]; then args="-fork=$parallel"; fi

OMBRIX_FUZZ_SECONDS="$seconds" OMBRIX_FUZZ_DIR="$root/build/fuzz-long" \
  OMBRIX_FUZZ_CORPUS="$root/build/fuzz-long/corpus" OMBRIX_FUZZ_TARGETS="$*" OMBRIX_FUZZ_ARGS="$args" \
  bash "$root/scripts/test.d/fuzz.sh"
echo "fuzz-long: no failure in ${seconds}s per target"
