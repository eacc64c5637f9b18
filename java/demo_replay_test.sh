#!/usr/bin/env bash
# demo_replay_test.sh JAVA CLASSPATH LIBRARY_PATH
# Captures the modem exchange of a demo run (OMBRIX_TRACE), replays it
# (OMBRIX_SIM_REPLAY), and checks that the replay hands Java the same fixes,
# field by field, and that a request the trace does not hold is refused and
# reported once.
source "$(dirname "$0")/demo_test_support.sh"

# What Java received: every fix line and every result line of getKelFix.
fixes() { grep -E '^  fix: |^getKelFix' "$dir/$1.out"; }

OMBRIX_TRACE="$dir/demo.trace" demo_run capture --fixes 3 || fail "the capture run exits $?"
[ -s "$dir/demo.trace" ] || fail "the capture run wrote no trace"
OMBRIX_SIM_REPLAY="$dir/demo.trace" demo_run replay --fixes 3 || fail "the replay run exits $?"
if [ "$(fixes capture | grep -c '^  fix: ')" -ne 3 ]; then
  fail "the capture run did not report 3 fixes"
elif ! diff <(fixes capture) <(fixes replay); then
  fail "the replay handed Java other fixes than the capture"
fi
if grep -q 'ombrix_modem_sim: replay' "$dir/replay.err"; then
  fail "the replay of its own trace reported a mismatch: $(grep 'ombrix_modem_sim: replay' "$dir/replay.err")"
fi

# One fix more than the trace holds: that request is refused and reported
# once, with the file and the card index, and the others still match.
OMBRIX_SIM_REPLAY="$dir/demo.trace" demo_run longer --fixes 4
if [ "$(grep -c 'ombrix_modem_sim: replay' "$dir/longer.err")" -ne 1 ] ||
   ! grep -q "ombrix_modem_sim: replay $dir/demo.trace: card [0-9]*: expected request 57, got request 1[03][31]" "$dir/longer.err"; then
  fail "a request beyond the trace is not reported once: $(grep 'ombrix_modem_sim' "$dir/longer.err")"
fi
if ! diff <(fixes capture | head -6) <(fixes longer | head -6) >/dev/null || ! fixes longer | grep '^getKelFix' | sed -n 4p | grep -q '^getKelFix(0) -> 2'; then
  fail "the fourth fix of a three-fix trace is not refused: $(fixes longer)"
fi

[ "$failures" -eq 0 ] && echo "demo replay: the replay reproduces the captured fixes"
