#!/usr/bin/env bash
# make_drive_capture.sh FILE
# Captures the demo's drive along the project's test track (60 fixes, a
# second of the track each) into one trace: the fixture of the page's checks
# with a reference track in Chromium and the README's picture of it.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
trace="$1"
rm -f "$trace"
OMBRIX_TRACE="$trace" bash "$root/scripts/demo.sh" --scenario drive --fixes 60 >/dev/null
