#!/usr/bin/env bash
# The test command: builds and runs every test, part by part, and closes with
# one count of every case over all parts.
#
#   scripts/test.sh [PART...]     runs the given parts (all of them by default)
#   scripts/test.sh --help        lists the parts
#
# Parts: host (C++ and Java on a real JVM), asan (AddressSanitizer with
# UndefinedBehaviorSanitizer), tsan (ThreadSanitizer), then each script
# scripts/test.d/NAME.sh as the part NAME. OMBRIX_JOBS sets the parallelism;
# under CI=true a part that lacks a toolchain, runtime or test framework
# fails, naming what is missing, where elsewhere it is skipped.
#
# Counting. A result is one line "STATUS<TAB>NAME<TAB>REASON" (STATUS passed,
# failed or skipped) appended to the file named by OMBRIX_RESULTS, which this
# command sets for each part (lib.sh's record_result writes one; lib.sh's
# run_ctest writes one per GoogleTest or JUnit case of a CTest run, and one
# per CTest entry without a case report; a program run through
# tests/support/run_counted.sh that dies is one failure naming how it ended,
# and each case it did not finish is one more). Building and other set-up steps
# are not results. A part that records nothing is one result named after the
# part: passed on exit status 0, skipped on 77, failed otherwise. A part that
# exits with another status than 0 or 77 without recording a failure gets one
# failure of its own. Each skipped and failed result is printed by name with
# its reason before the closing line "total: N passed, N failed, N skipped".
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

builtin_parts=(host asan tsan)
script_parts=()
for script in "$root"/scripts/test.d/*.sh; do
  [ -e "$script" ] || continue
  script_parts+=("$(basename "$script" .sh)")
done
all_parts=("${builtin_parts[@]}" "${script_parts[@]}")

# The first sentence of a part script's opening comment says what it checks.
describe() {
  case "$1" in
    host) echo "host build: the C++ suites and the Java tests on a real JVM" ;;
    asan) echo "the C++ suites under AddressSanitizer and UndefinedBehaviorSanitizer" ;;
    tsan) echo "the C++ suites under ThreadSanitizer" ;;
    *) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# */, ""); text = text " " $0 }
            END { sub(/^ /, "", text); sub(/\. .*/, ".", text); print text }' "$root/scripts/test.d/$1.sh" ;;
  esac
}

usage() {
  echo "usage: scripts/test.sh [--help] [PART...]"
  echo "Runs the given parts, or every part in this order, and counts every case:"
  local part
  for part in "${all_parts[@]}"; do printf '  %-12s %s\n' "$part" "$(describe "$part")"; done
  echo "OMBRIX_JOBS=N sets the parallelism (now $jobs); CI=true fails a part that lacks a tool."
}

selected=()
for arg in "$@"; do
  case "$arg" in
    -h | --help)
      usage
      exit 0
      ;;
    *)
      if [[ " ${all_parts[*]} " != *" $arg "* ]]; then
        echo "test.sh: unknown part '$arg'" >&2
        usage >&2
        exit 2
      fi
      selected+=("$arg")
      ;;
  esac
done
[ ${#selected[@]} -gt 0 ] || selected=("${all_parts[@]}")

if ! bash "$root/scripts/install-deps.sh"; then
  if [ "${CI:-}" = "true" ]; then
    echo "test.sh: installing the packages failed" >&2
    exit 1
  fi
  echo "test.sh: installing the packages failed; parts that lack a tool are skipped" >&2
fi

# run_suite NAME [cmake args...]: one build of the C++ (and, on the host,
# Java) suites and its CTest run.
run_suite() {
  local name="$1"
  shift
  require "cmake" command -v cmake
  require "ninja (ninja-build)" command -v ninja
  require "a C++ compiler (build-essential)" command -v c++
  require "python3" command -v python3
  echo "=== $name: build"
  configure_and_build "$root/build/$name" "$@" || return 1
  echo "=== $name: test"
  run_ctest "$root/build/$name" "$name"
}

part_host() { run_suite host -DCMAKE_BUILD_TYPE=RelWithDebInfo; }
part_asan() {
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_suite asan -DCMAKE_BUILD_TYPE=Debug -DOMBRIX_SANITIZE=address,undefined
}
part_tsan() {
  TSAN_OPTIONS=halt_on_error=1:atexit_sleep_ms=0 \
    run_suite tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBRIX_SANITIZE=thread
}

results_dir="$root/build/results"
rm -rf "$results_dir"
mkdir -p "$results_dir"
all_results="$results_dir/all.txt"
: >"$all_results"

for part in "${selected[@]}"; do
  file="$results_dir/$part.txt"
  : >"$file"
  status=0
  echo "=== $part"
  if [[ " ${builtin_parts[*]} " == *" $part "* ]]; then
    # A subshell: require may end the part with its exit status.
    (OMBRIX_RESULTS="$file" OMBRIX_PART="$part" "part_$part") || status=$?
  else
    OMBRIX_RESULTS="$file" OMBRIX_PART="$part" bash "$root/scripts/test.d/$part.sh" || status=$?
  fi
  if [ ! -s "$file" ]; then
    case "$status" in
      0) OMBRIX_RESULTS="$file" record_result passed "$part" ;;
      77) OMBRIX_RESULTS="$file" record_result skipped "$part" "the part skipped itself" ;;
      *) OMBRIX_RESULTS="$file" record_result failed "$part" "exit status $status" ;;
    esac
  elif [ "$status" -ne 0 ] && [ "$status" -ne 77 ] && ! grep -q '^failed' "$file"; then
    OMBRIX_RESULTS="$file" record_result failed "$part" "exit status $status after its checks"
  fi
  cat "$file" >>"$all_results"
  echo "=== $part: $(python3 "$root/scripts/count_results.py" summary "$file" | tail -n 1 | sed 's/^total: //')"
done

echo "=== results"
python3 "$root/scripts/count_results.py" summary "$all_results"
