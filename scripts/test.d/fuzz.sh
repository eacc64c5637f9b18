#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a short, bounded time from its
# checked-in seeds; inputs that once crashed a target are replayed first.
# scripts/fuzz-long.sh runs them for longer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

seconds="${OMBRIX_FUZZ_SECONDS:-20}"
dir="$root/build/fuzz"
mkdir -p "$root/build"
source "$root/scripts/fuzz-lib.sh"

echo "=== fuzz: build"
build_fuzzers "$dir"
echo "=== fuzz: run ${seconds}s each"
for target in $fuzz_targets; do
  run_fuzzer "$dir" "$target" "$seconds" "$dir/work-corpus/$target"
done
