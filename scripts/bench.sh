#!/usr/bin/env bash
# Builds the benchmark program in Release in its own build directory, runs
# every benchmark, each repeated three times in random order (a passing
# disturbance of the machine spreads over all of them), and prints the table
# of ratios with the range over the repetitions, each row with a goal "met"
# (in every repetition) or "missed". Not part of the test command.
#
# Both sides of every pair are built with the same flags: the peers are
# Debian's packages, compiled with Debian's default flags (dpkg-buildflags:
# -O2 with the stack protector and _FORTIFY_SOURCE), so the library and the
# benchmark program are compiled with exactly those here, not with the
# project's own Release flags.
#
# On a machine with at least 8 CPUs the run is pinned to the first 6 it may
# use, so that runs compare on the same cores; OMBRIX_BENCH_CPUS names other
# ones (a taskset list such as 2-7), "none" does not pin.
# OMBRIX_BENCH_REPETITIONS sets the repetitions (default 3).
#   scripts/bench.sh [extra benchmark flags, e.g. --benchmark_filter=Postcard]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

bash "$root/scripts/install-deps.sh"
dir="$root/build/bench"
mkdir -p "$root/build"
if ! command -v dpkg-buildflags >/dev/null; then
  echo "bench: dpkg-buildflags not found: the peers' build flags are unknown" >&2
  exit 1
fi
cflags="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
echo "=== bench: build, every side with the peers' flags: $cxxflags $ldflags" >&2
configure_and_build "$dir" -DCMAKE_BUILD_TYPE=Release -DOMBRIX_BUILD_TESTS=OFF -DOMBRIX_BUILD_BENCH=ON \
  -DCMAKE_C_FLAGS_RELEASE="$cflags" -DCMAKE_CXX_FLAGS_RELEASE="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" >&2

cpus="${OMBRIX_BENCH_CPUS:-}"
if [ -z "$cpus" ]; then
  cpus="$(python3 -c 'import os; c = sorted(os.sched_getaffinity(0)); print(",".join(map(str, c[:6])) if len(c) >= 8 else "none")')"
fi
pin=()
if [ "$cpus" != "none" ]; then pin=(taskset -c "$cpus"); fi

out="$dir/bench_results.json"
echo "=== bench: run on CPUs ${cpus} (results in $out)" >&2
# The fleet export's 200 traces (1.6 GB) are written there at the first run
# and kept.
OMBRIX_FLEET_BENCH_DIR="$dir/fleet" "${pin[@]}" "$dir/bench/ombrix_bench" --benchmark_repetitions="${OMBRIX_BENCH_REPETITIONS:-3}" \
  --benchmark_enable_random_interleaving=true --benchmark_display_aggregates_only=true \
  --benchmark_out="$out" --benchmark_out_format=json "$@"

# Capture is settled once per process: getKelFix with capture on is a run of
# its own, writing to a scratch trace; its results join the run's file.
out_capture="$dir/bench_results_capture_on.json"
trace_dir="$(mktemp -d)"
echo "=== bench: run with capture on (results in $out_capture)" >&2
OMBRIX_TRACE="$trace_dir/bench.trace" "${pin[@]}" "$dir/bench/ombrix_bench" \
  --benchmark_filter='^BM_KelFix_GetKelFix_CaptureOn/' --benchmark_repetitions="${OMBRIX_BENCH_REPETITIONS:-3}" \
  --benchmark_out="$out_capture" --benchmark_out_format=json >/dev/null
rm -rf "$trace_dir"
# The hand-over to the background writer is measured by a program of its own,
# which holds the library's objects (the shared library hides the writer).
out_output="$dir/bench_results_output.json"
echo "=== bench: run the writer's hand-over (results in $out_output)" >&2
"${pin[@]}" "$dir/bench/ombrix_output_bench" --benchmark_repetitions="${OMBRIX_BENCH_REPETITIONS:-3}" \
  --benchmark_enable_random_interleaving=true --benchmark_display_aggregates_only=true \
  --benchmark_out="$out_output" --benchmark_out_format=json "$@" >/dev/null
python3 - "$out" "$out_capture" "$out_output" <<'PY'
import json, sys
run = json.load(open(sys.argv[1]))
for path in sys.argv[2:]:
    try:
        run["benchmarks"] += json.load(open(path))["benchmarks"]
    except (OSError, ValueError, KeyError):
        pass  # a filter that matched nothing in that run
json.dump(run, open(sys.argv[1], "w"), indent=1)
PY

echo "=== bench: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), pinned to: $cpus"
python3 "$root/bench/ratios.py" "$out"
