#!/usr/bin/env bash
# rerun-trace.sh TRACE
# Builds the library and re-runs the native calls a captured trace holds
# against it on a real JVM, the modem simulator replaying the trace's
# answers: every field trace becomes a regression test. Prints the first
# call whose code or fix differs from the capture and exits 1; exits 0 when
# Java received what it received when the trace was taken.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
if [ $# -ne 1 ]; then
  echo "usage: $0 TRACE" >&2
  exit 2
fi
trace="$(realpath "$1")"
bash "$root/scripts/install-deps.sh"
mkdir -p "$root/build"
configure_and_build "$root/build/demo" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBRIX_BUILD_TESTS=OFF >/dev/null
# shellcheck disable=SC1091
source "$root/build/demo/demo.env"
exec bash "$root/java/trace_rerun.sh" "$java" "$classpath" "$library_path" "$root/build/demo/tools/postcard_dump" \
  "$trace"
