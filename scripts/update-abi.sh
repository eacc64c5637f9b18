#!/usr/bin/env bash
# Writes the description of the library's exported interface that the test
# command compares against (scripts/test.d/abi.sh):
#   abi/exported_symbols.txt   the library's defined dynamic symbols, demangled, sorted
#   abi/ombrix_kel_adaptor.abi  abidw's description of the types and functions of
#                              the public headers include/vx_loc_fw/
# Run it after an intended change of the interface and commit abi/ with it.
#
#   scripts/update-abi.sh [--out DIR]    (default: abi/ in the source tree)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

out="$root/abi"
if [ "${1:-}" = "--out" ] && [ -n "${2:-}" ]; then
  out="$2"
elif [ $# -ne 0 ]; then
  echo "usage: $0 [--out DIR]" >&2
  exit 2
fi
mkdir -p "$out"

# The same host build as the test command's, with debug information for abidw.
dir="$root/build/host"
mkdir -p "$root/build"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBRIX_SANITIZE= \
  >"$dir.configure.log" 2>&1 || {
  cat "$dir.configure.log"
  exit 1
}
cmake --build "$dir" --parallel "$jobs" --target ombrix_kel_adaptor >/dev/null
library="$dir/libombrix_kel_adaptor.so"

# nm prints "ADDRESS TYPE NAME"; demangled names contain spaces, so only the
# first two fields are cut.
nm -D --defined-only -C "$library" | sed -E 's/^[0-9a-fA-F]* +[A-Za-z] +//' | LC_ALL=C sort -u \
  >"$out/exported_symbols.txt"

# Source paths are written relative to the tree, so the description does not
# depend on where the tree was checked out.
abidw --headers-dir "$root/include/vx_loc_fw" --no-corpus-path --no-comp-dir-path --no-show-locs \
  "$library" | sed "s#path='$root/#path='#g" >"$out/ombrix_kel_adaptor.abi"
