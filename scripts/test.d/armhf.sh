#!/usr/bin/env bash
# Cross-builds the library and its C++ test suites for 32-bit ARM Linux and
# runs them under qemu-arm (CTest starts each program through the emulator).
# The Java tests need a JVM and are left to the host build.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
require "the 32-bit ARM cross compiler (g++-arm-linux-gnueabihf)" command -v arm-linux-gnueabihf-g++
require "qemu-arm (qemu-user)" command -v qemu-arm
require "the GoogleTest sources (googletest)" test -d /usr/src/googletest

dir="$root/build/armhf"
mkdir -p "$root/build"
echo "=== armhf: build"
configure_and_build "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/arm-linux-gnueabihf.cmake"

# Plain char is unsigned here and pointers are 4 bytes: the build must really
# be 32-bit ARM, or these runs prove nothing.
header="$(readelf -h "$dir/libombrix_kel_adaptor.so")"
if ! grep -q 'Class: *ELF32' <<<"$header" || ! grep -q 'Machine: *ARM$' <<<"$header"; then
  echo "armhf: libombrix_kel_adaptor.so is not a 32-bit ARM library" >&2
  exit 1
fi

echo "=== armhf: test"
# The size check below runs and counts whatever the tests did.
tests_status=0
run_ctest "$dir" armhf || tests_status=$?

# The library as it ships: Release, stripped. Phones have little room: the
# goal is 86 KiB (88,064 bytes); this ceiling only keeps the size from
# creeping up unseen (bench/README.md has what the library's parts cost).
# The file grows in steps of 4 KiB, since the read-only part of its writable
# data ends on a page: the ceiling lets the next step fail, and the line
# below says how many bytes of code and read-only data are left before it.
size_limit=98304
release="$root/build/armhf-release"
echo "=== armhf: Release size"
# Without the build tree's run path, which no shipped library holds (a device
# build has none) and whose length would make the size depend on where the
# tree is checked out.
if ! cmake -S "$root" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMBRIX_BUILD_TESTS=OFF \
     -DCMAKE_SKIP_BUILD_RPATH=ON \
     -DCMAKE_TOOLCHAIN_FILE="$root/cmake/arm-linux-gnueabihf.cmake" >"$release.configure.log" 2>&1; then
  cat "$release.configure.log"
  record_result failed "armhf: release_size" "the Release configure failed (log: $release.configure.log)"
  exit 1
fi
if ! cmake --build "$release" --parallel "$jobs" --target ombrix_kel_adaptor; then
  record_result failed "armhf: release_size" "the Release build failed"
  exit 1
fi
stripped="$(mktemp)"
arm-linux-gnueabihf-strip -o "$stripped" "$release/libombrix_kel_adaptor.so"
size="$(stat -c %s "$stripped")"
# The bytes the pages hold up to the end of the read-only data: the first
# loadable segment and the part of the writable one made read-only after
# relocation.
segments="$(readelf -lW "$stripped")"
rm -f "$stripped"
text_bytes="$(awk '$1 == "LOAD" { print $5; exit }' <<<"$segments")"
relro_bytes="$(awk '$1 == "GNU_RELRO" { print $5 }' <<<"$segments")"
paged=$((text_bytes + ${relro_bytes:-0}))
echo "armhf: stripped Release libombrix_kel_adaptor.so is $size bytes (limit $size_limit);" \
  "code and read-only data $paged bytes, $(((4096 - paged % 4096) % 4096)) more before the next 4 KiB step"
if [ "$size" -gt "$size_limit" ]; then
  echo "armhf: the stripped Release library is larger than $size_limit bytes" >&2
  record_result failed "armhf: release_size" "$size bytes, ceiling $size_limit"
  exit 1
fi
record_result passed "armhf: release_size" "$size bytes"
exit "$tests_status"

