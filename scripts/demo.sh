#!/usr/bin/env bash
# Builds the library and runs the demo: a Java program on a real JVM that
# loads the adaptor and drives it against the modem simulator. Arguments go
# to the demo (--help lists them).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

bash "$root/scripts/install-deps.sh"
mkdir -p "$root/build"
configure_and_build "$root/build/demo" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBRIX_BUILD_TESTS=OFF >/dev/null

# shellcheck disable=SC1091
source "$root/build/demo/demo.env"
# Line-buffered, so the library's standard-output lines interleave with the demo's own.
# The usage line names this script as it was typed.
exec stdbuf -oL "$java" -Dombrix.demo.command="$0" -Djava.library.path="$library_path" -Dombrix.demo.track="$track" \
  -cp "$classpath" \
  com.vantorix.location.ombrix.demo.KelAdaptorDemo "$@"
