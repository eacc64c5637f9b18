#!/usr/bin/env bash
# make_demo_capture.sh FILE
# Captures four runs of the demo into one trace, the fixture of the page's
# checks in Chromium and the README's picture: fixes, status failures, a
# modem answering after 1.5 s (time-outs and late answers), fixes without a
# valid position; four processes, so four capture sessions.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
trace="$1"
rm -f "$trace"
slow="$(mktemp /tmp/ombrix_slow_modem.XXXXXX)"
trap 'rm -f "$slow"' EXIT
echo "delay_ms = 1500" >"$slow"
export OMBRIX_TRACE="$trace"
bash "$root/scripts/demo.sh" --fixes 5 >/dev/null
bash "$root/scripts/demo.sh" --scenario modem-error --fixes 2 >/dev/null
OMBRIX_SIM_SCENARIO="$slow" bash "$root/scripts/demo.sh" --fixes 3 >/dev/null
bash "$root/scripts/demo.sh" --scenario no-fix --fixes 2 >/dev/null
