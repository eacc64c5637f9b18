#!/usr/bin/env bash
# demo_options_test.sh JAVA CLASSPATH LIBRARY_PATH
# The demo's command line and exit status: a bad option gives one usage line
# and status 2 without a stack trace, a failing connect a non-zero status,
# and a scenario file named in the environment is the scenario it reports.
source "$(dirname "$0")/demo_test_support.sh"

demo() { demo_run run "$@"; }

# A failure with what the run printed.
fail_with_output() {
  fail "$*"
  sed 's/^/  stdout: /' "$dir/run.out"
  sed 's/^/  stderr: /' "$dir/run.err"
}

for args in "--fixes abc" "--log-level 9" "--log-level -1" "--fixes" "--scenario nope" "--bogus"; do
  # shellcheck disable=SC2086
  demo $args
  status=$?
  if [ "$status" -ne 2 ]; then
    fail_with_output "'$args' exits $status, not 2"
  elif [ "$(wc -l <"$dir/run.err")" -ne 1 ] || ! grep -q '^usage: KelAdaptorDemo ' "$dir/run.err" || [ -s "$dir/run.out" ]; then
    fail_with_output "'$args' does not print exactly one usage line"
  fi
done

demo --scenario open-fails --fixes 1
status=$?
if [ "$status" -eq 0 ]; then
  fail_with_output "a failing connect exits 0"
elif ! grep -q '^connect() -> 2 ' "$dir/run.out" || grep -q 'getKelFix' "$dir/run.out"; then
  fail_with_output "a failing connect is not reported, or the demo goes on"
fi

printf 'open = fail\n' >"$dir/scenario"
OMBRIX_SIM_SCENARIO="$dir/scenario" demo --fixes 0
status=$?
if [ "$status" -eq 0 ] || ! grep -qF "scenario: file $dir/scenario (from OMBRIX_SIM_SCENARIO)" "$dir/run.out"; then
  fail_with_output "the scenario file is not the one reported and run (status $status)"
fi

demo --fixes 1 --log-level 0
status=$?
if [ "$status" -ne 0 ] || ! grep -q '^scenario: default$' "$dir/run.out" || ! grep -q '^getKelFix(0) -> 0$' "$dir/run.out"; then
  fail_with_output "the default scenario does not run cleanly (status $status)"
fi

[ "$failures" -eq 0 ] && echo "demo options: all cases pass"
exit $((failures != 0))
