#!/usr/bin/env bash
# run_counted.sh BASE [--gtest] -- COMMAND [ARGS...]
#
# Runs one CTest entry's program so that the test command can count it even
# when it dies (scripts/count_results.py reads what this leaves):
#   BASE.fate  "running" while it runs, then "exit N" or "signal N" (a status
#              above 128 is a signal, as the shell reports it); still
#              "running" when something killed this script too (a time-out)
#   BASE.out   everything the program printed
#   BASE.list  with --gtest: the program's --gtest_list_tests, taken first,
#              so that the cases a dying program never ran are known
# The program's output passes through, and its exit status is this script's.
set -uo pipefail

base="$1"
shift
gtest=false
if [ "${1:-}" = "--gtest" ]; then
  gtest=true
  shift
fi
if [ "${1:-}" != "--" ] || [ $# -lt 2 ]; then
  echo "usage: run_counted.sh BASE [--gtest] -- COMMAND [ARGS...]" >&2
  exit 2
fi
shift
mkdir -p "$(dirname "$base")"
echo running >"$base.fate"

if $gtest; then
  # The same program and filter, without the report it would write.
  list=()
  for arg in "$@"; do
    case "$arg" in
      --gtest_output=*) ;;
      *) list+=("$arg") ;;
    esac
  done
  "${list[@]}" --gtest_list_tests >"$base.list" 2>/dev/null || : >"$base.list"
fi

"$@" 2>&1 | tee "$base.out"
status=${PIPESTATUS[0]}
if [ "$status" -gt 128 ]; then
  echo "signal $((status - 128))" >"$base.fate"
  echo "run_counted: $(basename "$base") died: signal $((status - 128)) ($(kill -l $((status - 128)) 2>/dev/null))"
else
  echo "exit $status" >"$base.fate"
fi
exit "$status"
