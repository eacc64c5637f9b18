#!/usr/bin/env bash
# Measures what the field tools' pairing costs on the inputs that once made
# it quadratic: traces of 8, 16, 32 and 64 MB whose request cards' times
# never advance, each request followed by an answer that matches none (in
# both format versions), and for comparison an ordinary capture of 8 threads
# of the same size. Prints the seconds and the peak memory of
# `postcard_dump --summary` on each (/usr/bin/time -v). Builds Release in its
# own directory; not part of the test command.
#   scripts/measure-pairing.sh [MB...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(8 16 32 64)
dir="$root/build/measure"
mkdir -p "$root/build"
configure_and_build "$dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" --parallel "$jobs" --target postcard_dump field_trace_writer >/dev/null
dump="$dir/tools/postcard_dump" writer="$dir/tests/trace/field_trace_writer"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# The seconds and the peak resident memory of one --summary run.
measure() {
  /usr/bin/time -v "$dump" --summary "$1" 2>"$scratch/time" >/dev/null || true
  local seconds kb
  seconds="$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$scratch/time")"
  kb="$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$scratch/time")"
  printf '%-34s %6s MB  %7.2f s  %7.1f MB peak\n' "$2" "$3" "$seconds" "$(awk -v kb="$kb" 'BEGIN { print kb / 1024 }')"
}

for mb in "${sizes[@]}"; do
  bytes=$((mb * 1024 * 1024))
  for version in 1 2; do
    "$writer" --frozen "$version" "$bytes" "$scratch/frozen.trace"
    measure "$scratch/frozen.trace" "frozen times, version $version" "$mb"
  done
  # 8 threads, 24 cards and about 5.15 KB a round.
  "$writer" --threads 8 --calls $((bytes / 5152)) "$scratch/capture.trace"
  measure "$scratch/capture.trace" "a capture of 8 threads" "$mb"
done
