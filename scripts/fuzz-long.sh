#!/usr/bin/env bash
# Runs every fuzz target for longer than the test command does.
#   scripts/fuzz-long.sh [SECONDS_PER_TARGET] [TARGET...]
# SECONDS_PER_TARGET defaults to 600; the targets default to all of them
# (one per tests/fuzz/NAME_fuzzer.cpp). OMBRIX_FUZZ_JOBS runs that many
# fuzzing processes per target in parallel. The summary gives executions,
# coverage and crashes per target in either mode. The growing corpus
# is kept in build/fuzz-long/corpus/ between runs; a crash input is left in
# build/fuzz-long/crashes/<target>/: add it to tests/fuzz/regressions/<target>/
# with the fix.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

usage() {
  echo "usage: scripts/fuzz-long.sh [SECONDS_PER_TARGET] [TARGET...]" >&2
  echo "  SECONDS_PER_TARGET: a whole number of seconds, at least 1 (default 600)" >&2
  echo "  OMBRIX_FUZZ_JOBS: fuzzing processes per target, a whole number, at least 1 (default 1)" >&2
  exit 2
}

is_count() { [[ "$1" =~ ^[0-9]+$ ]] && [ "$((10#$1))" -ge 1 ]; }

seconds="${1:-600}"
shift || true
is_count "$seconds" || usage
seconds="$((10#$seconds))"
parallel="${OMBRIX_FUZZ_JOBS:-1}"
is_count "$parallel" || usage
args=""
if [ "$((10#$parallel))" -gt 1 ]; then args="-fork=$((10#$parallel))"; fi

# fuzz.sh refuses an unknown target before it builds anything.
OMBRIX_FUZZ_SECONDS="$seconds" OMBRIX_FUZZ_DIR="$root/build/fuzz-long" \
  OMBRIX_FUZZ_CORPUS="$root/build/fuzz-long/corpus" OMBRIX_FUZZ_TARGETS="$*" OMBRIX_FUZZ_ARGS="$args" \
  bash "$root/scripts/test.d/fuzz.sh"
echo "=== fuzz-long: ${seconds}s per target"
cat "$root/build/fuzz-long/summary.txt"
echo "fuzz-long: no failure in ${seconds}s per target"
