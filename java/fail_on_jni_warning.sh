#!/usr/bin/env bash
# fail_on_jni_warning.sh COMMAND [ARGS...]
# Runs COMMAND, which starts a JVM with -Xcheck:jni, passes its output on and
# fails when the JVM reported a JNI problem, even if COMMAND itself succeeded
# (-Xcheck:jni only warns about most misuse). Exit status 77 (skipped) is
# passed on as it is.
set -uo pipefail
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The shell's own notice of a JVM killed by a signal stays out of the output:
# its last lines are the JVM's, and the status tells the signal.
status=0
( "$@" 2>&1 | tee "$log"
  exit "${PIPESTATUS[0]}" ) 2>/dev/null || status=$?
if [ "$status" -eq 0 ] &&
   grep -E -q 'WARNING in native method|WARNING: JNI|FATAL ERROR in native method|Calling other JNI functions in the scope' "$log"; then
  echo "fail_on_jni_warning: the JVM reported JNI misuse (see the lines above)" >&2
  exit 1
fi
exit "$status"
