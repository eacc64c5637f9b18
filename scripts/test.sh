#!/usr/bin/env bash
# Builds and runs every test: the host build (C++ and Java on a real JVM),
# AddressSanitizer with UndefinedBehaviorSanitizer, ThreadSanitizer, and the
# 32-bit ARM build under emulation.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

bash "$root/scripts/install-deps.sh"
mkdir -p "$root/build"
# Every ctest summary line of this run, for the closing count.
summary="$root/build/test-summary.log"
: >"$summary"

run_suite() {
  local name="$1"
  shift
  echo "=== $name: build"
  configure_and_build "$root/build/$name" "$@"
  echo "=== $name: test"
  (cd "$root/build/$name" && ctest --output-on-failure --parallel "$jobs" --timeout 600) | tee -a "$summary"
}

run_suite host -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite asan -DCMAKE_BUILD_TYPE=Debug -DOMBRIX_SANITIZE=address,undefined
TSAN_OPTIONS=halt_on_error=1:atexit_sleep_ms=0 \
  run_suite tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBRIX_SANITIZE=thread

for extra in "$root"/scripts/test.d/*.sh; do
  [ -e "$extra" ] || continue
  echo "=== $(basename "$extra" .sh)"
  bash "$extra" | tee -a "$summary"
done

# One closing line over every suite: "N passed, N failed".
awk '/tests passed, [0-9]+ tests failed out of [0-9]+/ {
       total += $NF; failed += $4
     }
     END { printf "total: %d passed, %d failed\n", total - failed, failed }' "$summary"
