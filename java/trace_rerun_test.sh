#!/usr/bin/env bash
# trace_rerun_test.sh JAVA CLASSPATH LIBRARY_PATH POSTCARD_DUMP FIELD_TRACE_WRITER
# The re-run check on a real JVM: a capture of the demo, one of fixes whose
# position is NaN or infinite, the field tools' trace of two threads (a time-out, a late answer, a status failure, an
# injection, overlapping requests of one id), a test trace of 8 threads and a
# real capture of 8 threads each re-run with every code and fix as captured,
# with as many threads as were recorded; a capture that no longer matches is reported at its first
# differing call with a non-zero exit.
source "$(dirname "$0")/demo_test_support.sh"
dump=$4 writer=$5
rerun() { bash "$(dirname "$0")/trace_rerun.sh" "$java" "$classpath" "$library_path" "$dump" "$1"; }

OMBRIX_TRACE="$dir/demo.trace" demo_run capture --fixes 3 || fail "the capture run exits $?"
"$writer" "$dir/field.trace" && "$writer" --threads 8 "$dir/eight.trace" || fail "cannot write the test traces"
# Fixes flagged valid whose position is not a number or infinite: the plan
# carries them as Java reads them, the value as it came and the field
# flagged invalid, and the re-run compares NaN as equal to itself (this NaN
# has a payload of its own, which the plan does not carry).
printf 'fix.131.latitude = nan(0x5)\nfix.131.longitude = -inf\nfix.103.latitude = nan(0x5)\nfix.103.longitude = inf\n' \
  >"$dir/not_a_number.scenario"
OMBRIX_SIM_SCENARIO="$dir/not_a_number.scenario" OMBRIX_TRACE="$dir/nan.trace" demo_run nan --fixes 2 ||
  fail "the capture run of NaN fixes exits $?"
"$dump" --calls "$dir/nan.trace" | grep -q '^getKelFix .* fix [01] [0-9]* 0 NaN 0 -\?Infinity ' ||
  fail "the plan does not carry NaN and infinity: $("$dump" --calls "$dir/nan.trace" | head -n 1)"
# A capture of 8 threads calling at once against the simulator's own answers
# (their calls taken from the 8-thread test trace; what they get is not
# compared here).
"$dump" --calls "$dir/eight.trace" >"$dir/eight.plan"
OMBRIX_TRACE="$dir/captured8.trace" "$java" -Djava.library.path="$library_path" -cp "$classpath" \
  com.vantorix.location.ombrix.demo.TraceRerun "$dir/eight.plan" >/dev/null
[ -s "$dir/captured8.trace" ] || fail "the 8-thread run wrote no trace"
while read -r trace says; do
  out="$(rerun "$dir/$trace")" || fail "the re-run of $trace exits $?: $out"
  [ "$out" = "$says" ] || fail "the re-run of $trace says: $out"
done <<'TABLE'
demo.trace rerun: 4 calls on 1 threads, every code and fix as captured
nan.trace rerun: 3 calls on 1 threads, every code and fix as captured
field.trace rerun: 6 calls on 2 threads, every code and fix as captured
eight.trace rerun: 40 calls on 8 threads, every code and fix as captured
captured8.trace rerun: 40 calls on 8 threads, every code and fix as captured
TABLE

# A capture that shows another code for call 3 and another latitude for
# call 6 than the library gives now: the first of them is named.
"$dump" --calls "$dir/field.trace" | sed -E 's/^(getKelFix 12 3 0) 2 -$/\1 0 -/; s/^(getKelFix 11 6 0 0 fix 0 0 1) 48.137 /\1 48.2 /' \
  >"$dir/changed.plan"
out="$(OMBRIX_SIM_REPLAY="$dir/field.trace" "$java" -Xcheck:jni -Djava.library.path="$library_path" \
  -cp "$classpath" com.vantorix.location.ombrix.demo.TraceRerun "$dir/changed.plan")"
status=$?
[ "$status" -eq 1 ] || fail "a changed capture exits $status"
[ "$out" = "rerun: first difference at call 3 (getKelFix): code 2, the capture shows 0" ] ||
  fail "a changed capture is reported as: $out"

[ "$failures" -eq 0 ] && echo "trace rerun: every capture re-runs as captured, a changed one is caught"
[ "$failures" -eq 0 ]
