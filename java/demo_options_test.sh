#!/usr/bin/env bash
# demo_options_test.sh JAVA CLASSPATH LIBRARY_PATH TRACK
# The demo's command line and exit status: a bad option gives a line naming
# it, the usage line and status 2 without a stack trace; -h and --help the
# usage and status 0, naming the command typed and how to capture; a failing
# connect a non-zero status; a scenario file or a trace named in the
# environment is the scenario it reports; every fix asks with request word 0;
# the drive scenario moves its fixes along the track it is given.
track=$4
source "$(dirname "$0")/demo_test_support.sh"

demo() { demo_run run "$@"; }

# A failure with what the run printed.
fail_with_output() {
  fail "$*"
  sed 's/^/  stdout: /' "$dir/run.out"
  sed 's/^/  stderr: /' "$dir/run.err"
}

# Each bad command line, and the text its first line must hold.
while IFS='|' read -r args named; do
  # shellcheck disable=SC2086
  demo $args
  status=$?
  if [ "$status" -ne 2 ]; then
    fail_with_output "'$args' exits $status, not 2"
  elif [ "$(wc -l <"$dir/run.err")" -ne 2 ] || ! grep -qF -- "$named" <(head -n 1 "$dir/run.err") ||
       ! sed -n 2p "$dir/run.err" | grep -q '^usage: scripts/demo.sh ' || [ -s "$dir/run.out" ]; then
    fail_with_output "'$args' does not name '$named' and then print the usage line"
  fi
done <<'EOF'
--fixes abc|--fixes needs a number from 0 to 2147483647, not 'abc'
--fixes=-1|--fixes needs a number from 0 to 2147483647, not '-1'
--log-level 9|--log-level needs a number from 0 to 5, not '9'
--log-level=|--log-level needs a number from 0 to 5, not ''
--fixes|--fixes needs a number
--scenario nope|--scenario needs one of default, drive, modem-error, no-fix, no-timestamp, open-fails, timeout, not 'nope'
--scenario drive|--scenario drive needs the track file in the system property ombrix.demo.track
--bogus|unknown argument '--bogus'
--fixes 1 -x|unknown argument '-x'
EOF

for args in -h --help; do
  demo $args
  status=$?
  if [ "$status" -ne 0 ] || ! head -n 1 "$dir/run.out" | grep -q '^usage: scripts/demo.sh ' || [ -s "$dir/run.err" ]; then
    fail_with_output "'$args' does not print the usage on standard output and exit 0 (status $status)"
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

OMBRIX_SIM_REPLAY="$dir/missing.trace" demo --fixes 0
status=$?
if ! grep -qF "scenario: replay of $dir/missing.trace (from OMBRIX_SIM_REPLAY), not readable" "$dir/run.out" ||
   grep -q '^scenario: default' "$dir/run.out"; then
  fail_with_output "the replayed trace is not the scenario reported (status $status)"
fi

# "--name=value" reads as "--name value".
demo --fixes=2 --log-level 0
status=$?
if [ "$status" -ne 0 ] || ! grep -q '^scenario: default$' "$dir/run.out" ||
   [ "$(grep -c '^getKelFix(0) -> 0$' "$dir/run.out")" -ne 2 ] || grep -q '^getKelFix([^0]' "$dir/run.out"; then
  fail_with_output "the default scenario with --fixes=2 does not run two fixes cleanly, each with request word 0 (status $status)"
fi

# The help names the command typed and how to capture.
demo --help
if ! grep -q '^With OMBRIX_TRACE=FILE in the environment the library captures' "$dir/run.out"; then
  fail_with_output "--help does not say how to capture the modem exchange"
fi
"$java" -Dombrix.demo.command=./scripts/demo.sh -Djava.library.path="$library_path" -cp "$classpath" \
  com.vantorix.location.ombrix.demo.KelAdaptorDemo --help >"$dir/run.out" 2>"$dir/run.err"
if ! head -n 1 "$dir/run.out" | grep -q '^usage: \./scripts/demo\.sh '; then
  fail_with_output "the usage line does not name the command it was run by"
fi

# The drive scenario moves the fixes along the track it is given, with the
# track's clock as their time.
demo_jvm_options=(-Dombrix.demo.track="$track")
demo --scenario drive --fixes 3
status=$?
if [ "$status" -ne 0 ] || ! grep -q '^scenario: drive$' "$dir/run.out" ||
   [ "$(grep -c 'fix: .* time \[valid\] 2026-03-01T10:00:0[012]Z' "$dir/run.out")" -ne 3 ] ||
   [ "$(grep 'fix: ' "$dir/run.out" | cut -d, -f1 | sort -u | wc -l)" -ne 3 ]; then
  fail_with_output "the drive scenario does not give three moving fixes a second apart (status $status)"
fi
demo_jvm_options=()

[ "$failures" -eq 0 ] && echo "demo options: all cases pass"
exit $((failures != 0))
