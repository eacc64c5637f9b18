#!/usr/bin/env bash
# Builds the benchmark program in Release in its own build directory, runs
# every benchmark once (each repeated a few times in random order, so that a
# passing disturbance of the machine spreads over all of them; the fastest
# repetitions are compared) and prints the table of ratios ours / peer, each with "met" or
# "missed" against its goal. Not part of the test command. OMBRIX_BENCH_REPETITIONS sets the
# repetitions (default 5).
#   scripts/bench.sh [extra benchmark flags, e.g. --benchmark_filter=Postcard]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

bash "$root/scripts/install-deps.sh"
dir="$root/build/bench"
mkdir -p "$root/build"
echo "=== bench: build" >&2
configure_and_build "$dir" -DCMAKE_BUILD_TYPE=Release -DOMBRIX_BUILD_TESTS=OFF -DOMBRIX_BUILD_BENCH=ON >&2

out="$dir/bench_results.json"
echo "=== bench: run (results in $out)" >&2
"$dir/bench/ombrix_bench" --benchmark_repetitions="${OMBRIX_BENCH_REPETITIONS:-5}" \
  --benchmark_enable_random_interleaving=true --benchmark_display_aggregates_only=true \
  --benchmark_out="$out" --benchmark_out_format=json "$@"

# Capture is settled once per process: getKelFix with capture on is a run of
# its own, writing to a scratch trace.
out_capture="$dir/bench_results_capture_on.json"
trace_dir="$(mktemp -d)"
echo "=== bench: run with capture on (results in $out_capture)" >&2
OMBRIX_TRACE="$trace_dir/bench.trace" "$dir/bench/ombrix_bench" \
  --benchmark_filter='^BM_KelFix_GetKelFix_CaptureOn/' --benchmark_repetitions="${OMBRIX_BENCH_REPETITIONS:-5}" \
  --benchmark_display_aggregates_only=true --benchmark_out="$out_capture" --benchmark_out_format=json
rm -rf "$trace_dir"

echo "=== bench: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
python3 "$root/bench/ratios.py" "$out" "$out_capture"
