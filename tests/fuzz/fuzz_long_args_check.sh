#!/usr/bin/env bash
# scripts/fuzz-long.sh refuses bad arguments at once, before it builds or
# fuzzes anything: a usage error for a time that is not a whole number of
# seconds, and "unknown target" with the list of targets for a wrong name.
set -u
script="$1/scripts/fuzz-long.sh"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for bad in abc 0 -5 1.5; do
  out="$(bash "$script" "$bad" 2>&1)" && fail "'$bad' was accepted"
  grep -q '^usage: scripts/fuzz-long.sh' <<<"$out" || fail "no usage error for '$bad': $out"
done
out="$(OMBRIX_FUZZ_JOBS=many bash "$script" 3 2>&1)" && fail "OMBRIX_FUZZ_JOBS=many was accepted"
grep -q '^usage:' <<<"$out" || fail "no usage error for OMBRIX_FUZZ_JOBS=many: $out"

out="$(bash "$script" 3 config_file bogus_target 2>&1)"
rc=$?
[ "$rc" -eq 2 ] || fail "bogus_target gave exit $rc: $out"
grep -q "unknown target 'bogus_target'; the targets are: .*config_file.*sim_scenario" <<<"$out" ||
  fail "no unknown-target report with the list: $out"
grep -q "crash" <<<"$out" && fail "bogus_target was run: $out"
echo "fuzz-long arguments: 1 passed, 0 failed"
