#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a short, bounded time from its
# checked-in seeds, side by side, each into its own log (build/fuzz/runs/);
# inputs that once crashed a target are replayed first.
# scripts/fuzz-long.sh runs them for longer through this script; these
# variables steer it:
#   OMBRIX_FUZZ_SECONDS  seconds per target (by default 20, fewer when the
#                        machine runs fewer targets at a time: the run takes
#                        about 40 s whatever the CPUs, each target at least 8)
#   OMBRIX_FUZZ_DIR      build directory (build/fuzz)
#   OMBRIX_FUZZ_TARGETS  targets to run (all)
#   OMBRIX_FUZZ_CORPUS   where the growing corpus lives (DIR/work-corpus)
#   OMBRIX_FUZZ_ARGS     more libFuzzer options
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
require "clang++ (clang)" command -v clang++

# Every tests/fuzz/NAME_fuzzer.cpp is the target NAME (program fuzz_NAME).
fuzz_targets="$(cd "$root/tests/fuzz" && for f in *_fuzzer.cpp; do printf '%s ' "${f%_fuzzer.cpp}"; done)"
fuzz_targets="${fuzz_targets% }"

# build_fuzzers DIR
build_fuzzers() {
  local dir="$1"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DOMBRIX_SANITIZE=address,undefined -DOMBRIX_FUZZ=ON \
    -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
    >"$dir.configure.log" 2>&1 || {
    cat "$dir.configure.log"
    return 1
  }
  local t targets=()
  for t in $fuzz_targets; do targets+=("fuzz_$t"); done
  cmake --build "$dir" --parallel "$jobs" --target "${targets[@]}"
}

# run_fuzzer DIR TARGET SECONDS WORK_CORPUS [libFuzzer options...]
# Replays the target's regression inputs, then fuzzes for SECONDS starting
# from WORK_CORPUS (created from the checked-in seeds; new inputs land there,
# never in the source tree). A crash input is left in DIR/crashes/TARGET/.
run_fuzzer() {
  local dir="$1" target="$2" seconds="$3" work="$4"
  shift 4
  local exe="$dir/tests/fuzz/fuzz_$target"
  local seeds="$root/tests/fuzz/corpus/$target"
  local regressions="$root/tests/fuzz/regressions/$target"
  mkdir -p "$work" "$dir/crashes/$target"
  cp -n "$seeds"/* "$work"/ 2>/dev/null || true
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    echo "--- $target: regression inputs"
    "$exe" "$regressions"/* >"$dir/$target.regressions.log" 2>&1 || {
      tail -n 60 "$dir/$target.regressions.log"
      echo "fuzz: $target fails on a regression input" >&2
      return 1
    }
  fi
  echo "--- $target: ${seconds}s"
  "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$dir/crashes/$target/" "$@" "$work" >"$dir/$target.log" 2>&1 || {
    tail -n 80 "$dir/$target.log"
    summarize "$dir" "$target" | tee -a "$dir/summary.txt"
    echo "fuzz: $target found a failure; the input is in $dir/crashes/$target/" >&2
    return 1
  }
  summarize "$dir" "$target" | tee -a "$dir/summary.txt"
}

# summarize DIR TARGET: one line of executions, coverage and crashes from the
# target's log. A single process ends with its stat:: lines and a "DONE"
# line; in fork mode (-fork=N) only the per-job logs hold stat:: lines, and the
# main log's status lines ("#N: cov: C ft: F ... oom/timeout/crash: A/B/C")
# carry the totals. A single process stops at its first crash.
summarize() {
  local log="$1/$2.log"
  awk -v target="$2" '
    /^stat::number_of_executed_units:/ { execs = $2 }
    /^#[0-9]+: cov: / {
      execs = substr($1, 2, length($1) - 2)
      for (i = 2; i < NF; i++) {
        if ($i == "cov:") cov = $(i + 1)
        if ($i == "ft:") ft = $(i + 1)
        if ($i == "oom/timeout/crash:") { split($(i + 1), n, "/"); crashes = n[1] + n[2] + n[3] }
      }
    }
    /^#[0-9]+[ \t]+(DONE|pulse|NEW|REDUCE|INITED|RELOAD)/ {
      for (i = 2; i < NF; i++) {
        if ($i == "cov:") cov = $(i + 1)
        if ($i == "ft:") ft = $(i + 1)
      }
    }
    /^==[0-9]+==[ ]?ERROR|^SUMMARY: [A-Za-z]+Sanitizer/ { crashed = 1 }
    END {
      if (crashes == 0 && crashed) crashes = 1
      printf "summary: %-16s executions %s, coverage %s (features %s), crashes %d\n",
        target, execs == "" ? "?" : execs, cov == "" ? "?" : cov, ft == "" ? "?" : ft, crashes
    }' "$log"
}

dir="${OMBRIX_FUZZ_DIR:-$root/build/fuzz}"
corpus="${OMBRIX_FUZZ_CORPUS:-$dir/work-corpus}"
targets="${OMBRIX_FUZZ_TARGETS:-}"
[ -n "$targets" ] || targets="$fuzz_targets"
for target in $targets; do
  case " $fuzz_targets " in
    *" $target "*) ;;
    *)
      echo "fuzz: unknown target '$target'; the targets are: $fuzz_targets" >&2
      exit 2
      ;;
  esac
done
seconds="${OMBRIX_FUZZ_SECONDS:-}"
if [ -z "$seconds" ]; then
  count=$(wc -w <<<"$targets")
  rounds=$(((count + jobs - 1) / jobs))
  seconds=$((40 / rounds))
  if [ "$seconds" -gt 20 ]; then seconds=20; fi
  if [ "$seconds" -lt 8 ]; then seconds=8; fi
fi
read -r -a extra_args <<<"${OMBRIX_FUZZ_ARGS:-}"
mkdir -p "$root/build"

echo "=== fuzz: build"
build_fuzzers "$dir"
echo "=== fuzz: run ${seconds}s each, $jobs at a time"
: >"$dir/summary.txt"
# Every target runs and is counted, whatever another one found.
fuzz_one() { run_fuzzer "$dir" "$1" "$seconds" "$corpus/$1" "${extra_args[@]}"; }
status=0
# shellcheck disable=SC2086 # the targets are words
run_in_parallel fuzz fuzz_one "$dir/runs" $targets || status=1
cat "$dir/summary.txt"
exit "$status"
