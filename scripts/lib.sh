# Shared by the scripts: the project root, the build parallelism, one
# configure-and-build step, one CTest run counted case by case, checks run
# side by side, and the counted results of the test command (protocol in
# scripts/test.sh).
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Parallel, but leave the machine usable: OMBRIX_JOBS, or every core up to 8.
if [ -n "${OMBRIX_JOBS:-}" ]; then
  case "$OMBRIX_JOBS" in
    *[!0-9]* | 0*)
      echo "OMBRIX_JOBS must be a positive number, not '$OMBRIX_JOBS'" >&2
      exit 2
      ;;
  esac
  jobs="$OMBRIX_JOBS"
else
  jobs="$(nproc 2>/dev/null || echo 2)"
  if [ "$jobs" -gt 8 ]; then jobs=8; fi
fi

export JAVA_HOME="${JAVA_HOME:-/usr/lib/jvm/java-17-openjdk-$(dpkg --print-architecture)}"

# record_result passed|failed|skipped NAME [REASON]: one counted result.
record_result() {
  if [ -n "${OMBRIX_RESULTS:-}" ]; then
    printf '%s\t%s\t%s\n' "$1" "$2" "${3:-}" >>"$OMBRIX_RESULTS"
  fi
}

# require WHAT CHECK...: the part needs WHAT, present when CHECK succeeds.
# Without it the part stops: under CI=true as a failure naming WHAT, since CI
# runs every part; elsewhere as a skip with that reason.
require() {
  local what="$1"
  shift
  if "$@" >/dev/null 2>&1; then return 0; fi
  local part="${OMBRIX_PART:-$(basename "$0" .sh)}"
  if [ "${CI:-}" = "true" ]; then
    echo "$part: missing $what; CI runs every part" >&2
    record_result failed "$part" "missing $what"
    exit 1
  fi
  echo "$part: skipped, missing $what" >&2
  record_result skipped "$part" "missing $what"
  exit 77
}

# configure_and_build DIR [cmake args...]. The configure output is shown when
# it fails and when it warns (a package it looked for is missing, so a suite
# may be left out).
configure_and_build() {
  local dir="$1"
  shift
  local ci_args=()
  if [ "${CI:-}" = "true" ]; then ci_args=(-DOMBRIX_REQUIRE_ALL_SUITES=ON); fi
  mkdir -p "$(dirname "$dir")"
  cmake -S "$root" -B "$dir" -G Ninja "${ci_args[@]}" "$@" >"$dir.configure.log" 2>&1 || {
    cat "$dir.configure.log"
    echo "configure of $dir failed (log: $dir.configure.log)" >&2
    return 1
  }
  if grep -q '^CMake Warning' "$dir.configure.log"; then cat "$dir.configure.log"; fi
  cmake --build "$dir" --parallel "$jobs"
}

# run_ctest DIR LABEL: runs every CTest entry of the build DIR and records one
# result per case (scripts/count_results.py), named "LABEL: entry: case".
run_ctest() {
  local dir="$1" label="$2" status=0
  rm -rf "$dir/reports" "$dir/ctest-junit.xml"
  mkdir -p "$dir/reports"
  (cd "$dir" && ctest --output-on-failure --parallel "$jobs" --timeout 600 \
    --test-output-size-passed 100000 --test-output-size-failed 100000 \
    --output-junit "$dir/ctest-junit.xml") || status=$?
  if [ -f "$dir/ctest-junit.xml" ]; then
    python3 "$root/scripts/count_results.py" ctest "$label" "$dir/ctest-junit.xml" "$dir/reports" \
      >"$dir/results.txt" || return 1
    if [ -n "${OMBRIX_RESULTS:-}" ]; then cat "$dir/results.txt" >>"$OMBRIX_RESULTS"; fi
  fi
  return "$status"
}

# run_in_parallel LABEL FUNCTION LOG_DIR ITEM...: runs "FUNCTION ITEM" for
# every item, up to $jobs at a time, each with its output in LOG_DIR/ITEM.log,
# and records one result per item, "LABEL: ITEM". Every item runs, whatever
# the others do; a failing one's last log lines are shown. Returns 1 when any
# failed.
run_in_parallel() {
  local label="$1" function="$2" logs="$3"
  shift 3
  mkdir -p "$logs"
  local pids=() items=() item next=0 failed=0
  # Items finish in about the order they start: the oldest is waited for
  # first (wait PID also finds one that ended meanwhile).
  finish_oldest() {
    local done_item="${items[$next]}" status=0
    wait "${pids[$next]}" || status=$?
    next=$((next + 1))
    if [ "$status" -eq 0 ]; then
      echo "$label: $done_item ... passed"
      record_result passed "$label: $done_item"
      return
    fi
    echo "$label: $done_item ... failed (exit status $status), the end of $logs/$done_item.log:"
    tail -n 40 "$logs/$done_item.log" | sed 's/^/    /'
    record_result failed "$label: $done_item" \
      "exit status $status; $(tail -n 1 "$logs/$done_item.log" | cut -c1-200) (log: $logs/$done_item.log)"
    failed=1
  }
  for item in "$@"; do
    [ $((${#pids[@]} - next)) -lt "$jobs" ] || finish_oldest
    "$function" "$item" >"$logs/$item.log" 2>&1 &
    pids+=("$!")
    items+=("$item")
  done
  while [ "$next" -lt "${#pids[@]}" ]; do finish_oldest; done
  return "$failed"
}
