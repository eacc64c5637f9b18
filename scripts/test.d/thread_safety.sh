#!/usr/bin/env bash
# Builds the library and the dump tool with Clang's thread-safety analysis as
# errors: every annotated lock must guard the data it is said to guard. Prints what it did;
# exits 0 when the build is clean, 1 otherwise.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

dir="$root/build/thread_safety"
mkdir -p "$root/build"
if ! command -v clang++ >/dev/null 2>&1; then
  echo "thread_safety: clang++ not found (scripts/install-deps.sh installs it)"
  exit 1
fi
echo "thread_safety: clang++ $(clang++ -dumpversion), -Wthread-safety -Werror, targets ombrix_kel_adaptor and postcard_dump in $dir"
if ! cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
     -DCMAKE_C_COMPILER=clang -DOMBRIX_BUILD_TESTS=OFF "-DCMAKE_CXX_FLAGS=-Wthread-safety -Werror" \
     >"$dir.configure.log" 2>&1; then
  cat "$dir.configure.log"
  echo "thread_safety: configure failed"
  exit 1
fi
if ! cmake --build "$dir" --parallel "$jobs" --target ombrix_kel_adaptor postcard_dump; then
  echo "thread_safety: failed"
  exit 1
fi
echo "thread_safety: passed"
exit 0
