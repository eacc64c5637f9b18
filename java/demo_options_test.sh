#!/usr/bin/env bash
# demo_options_test.sh JAVA CLASSPATH LIBRARY_PATH
# The demo's command line and exit status: a bad option gives one usage line
# and status 2 without a stack trace, a failing connect a non-zero status,
# and a scenario file named in the environment is the scenario it reports.
set -uo pipefail
java=$1 classpath=$2 library_path=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

demo() {
  "$java" -Xcheck:jni -Djava.library.path="$library_path" -cp "$classpath" \
    com.vantorix.location.ombrix.demo.KelAdaptorDemo "$@" >"$dir/out" 2>"$dir/err"
  local status=$?
  if grep -E -q 'WARNING in native method|WARNING: JNI|FATAL ERROR in native method' "$dir/out" "$dir/err"; then
    fail "the JVM reported JNI misuse with '$*'"
  fi
  return $status
}

fail() {
  echo "FAIL: $*"
  sed 's/^/  stdout: /' "$dir/out"
  sed 's/^/  stderr: /' "$dir/err"
  failures=$((failures + 1))
}

for args in "--fixes abc" "--log-level 9" "--log-level -1" "--fixes" "--scenario nope" "--bogus"; do
  # shellcheck disable=SC2086
  demo $args
  status=$?
  if [ "$status" -ne 2 ]; then
    fail "'$args' exits $status, not 2"
  elif [ "$(wc -l <"$dir/err")" -ne 1 ] || ! grep -q '^usage: KelAdaptorDemo ' "$dir/err" || [ -s "$dir/out" ]; then
    fail "'$args' does not print exactly one usage line"
  fi
done

demo --scenario open-fails --fixes 1
status=$?
if [ "$status" -eq 0 ]; then
  fail "a failing connect exits 0"
elif ! grep -q '^connect() -> 2 ' "$dir/out" || grep -q 'getKelFix' "$dir/out"; then
  fail "a failing connect is not reported, or the demo goes on"
fi

printf 'open = fail\n' >"$dir/scenario"
OMBRIX_SIM_SCENARIO="$dir/scenario" demo --fixes 0
status=$?
if [ "$status" -eq 0 ] || ! grep -qF "scenario: file $dir/scenario (from OMBRIX_SIM_SCENARIO)" "$dir/out"; then
  fail "the scenario file is not the one reported and run (status $status)"
fi

demo --fixes 1 --log-level 0
status=$?
if [ "$status" -ne 0 ] || ! grep -q '^scenario: default$' "$dir/out" || ! grep -q '^getKelFix(0) -> 0$' "$dir/out"; then
  fail "the default scenario does not run cleanly (status $status)"
fi

[ "$failures" -eq 0 ] && echo "demo options: all cases pass"
exit $((failures != 0))
