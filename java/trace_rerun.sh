#!/usr/bin/env bash
# trace_rerun.sh JAVA CLASSPATH LIBRARY_PATH POSTCARD_DUMP TRACE
# Re-runs the native calls captured in TRACE against the library on a real
# JVM, the simulator replaying the trace's answers, and compares what Java
# receives with the capture, call by call. Prints the first difference and
# exits non-zero; exits 0 when every code and fix is as captured.
set -uo pipefail
java=$1 classpath=$2 library_path=$3 dump=$4 trace=$5
plan="$(mktemp)"
trap 'rm -f "$plan"' EXIT
"$dump" --calls "$trace" >"$plan"
status=$?
# A torn last card still leaves its whole calls to re-run.
if [ "$status" -ne 0 ] && [ "$status" -ne 1 ]; then
  echo "rerun: cannot read $trace"
  exit 2
fi
OMBRIX_SIM_REPLAY="$trace" "$java" -Xcheck:jni -Djava.library.path="$library_path" -cp "$classpath" \
  com.vantorix.location.ombrix.demo.TraceRerun "$plan"
