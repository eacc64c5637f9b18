#!/usr/bin/env bash
# The fleet recipe: simulated traces of several devices, exported once for
# engines, and two questions answered with DuckDB: the time-out rate and the
# 95th percentile round trip of each device.
#
#   scripts/fleet-recipe.sh [--devices N] [--traces N] [--fixes N] [--out DIR]
#                           [--build DIR] [--check]
#
# 1. Generate: each trace is one run of the demo on a real JVM against the
#    modem simulator, captured with OMBRIX_TRACE and labelled with
#    OMBRIX_TRACE_LABEL (phone-01, phone-02, ...; trace k on device k mod N).
#    The last device's modem never acknowledges an access-point scan
#    (timeout.71 in its scenario file) and answers slower; the second keeps
#    a small cap, so its traces rotate (FILE.1 and FILE).
# 2. Export: postcard_dump -j <CPUs> --json-split DIR/export DIR/traces, a
#    file per line type; traces.jsonl holds --fleet's line per trace.
# 3. Answer: scripts/fleet/fleet_query.mjs, DuckDB over exchanges.jsonl,
#    then the same answers from Parquet written by DuckDB's COPY; with
#    --check they must equal --fleet's own numbers to the last digit.
#
# Defaults: 5 devices, 200 traces of 20 fixes each, into build/fleet, with
# the demo's build (build/demo, built as scripts/demo.sh does); --build names
# another build of the host (its demo.env and tools/postcard_dump).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

devices=5 traces=200 fixes=20 out="$root/build/fleet" build="" check=()
while [ $# -gt 0 ]; do
  case "$1" in
    --devices | --traces | --fixes | --out | --build)
      [ $# -ge 2 ] || { echo "fleet-recipe: $1 needs a value" >&2; exit 2; }
      declare "${1#--}=$2"
      shift 2
      ;;
    --check) check=(--check); shift ;;
    -h | --help) sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "fleet-recipe: unknown argument '$1' (--help lists them)" >&2; exit 2 ;;
  esac
done
for n in "$devices" "$traces" "$fixes"; do
  case "$n" in '' | *[!0-9]* | 0*) echo "fleet-recipe: counts are positive numbers, not '$n'" >&2; exit 2 ;; esac
done

if [ -z "$build" ]; then
  bash "$root/scripts/install-deps.sh"
  build="$root/build/demo"
  configure_and_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBRIX_BUILD_TESTS=OFF >/dev/null
fi
# shellcheck disable=SC1091
source "$build/demo.env"
dump="$build/tools/postcard_dump"
cpus="$(nproc)"

rm -rf "$out"
mkdir -p "$out/traces" "$out/logs" "$out/scenarios"
printf 'delay_ms = 2\n' >"$out/scenarios/steady.txt"
printf '# never acknowledges an access-point scan, and answers slower\ntimeout.71 = 1\ndelay_ms = 6\n' \
  >"$out/scenarios/timeouts.txt"

# One capture: trace number $1 of device $2.
capture() {
  local name device_label scenario=steady cap=()
  device_label=$(printf 'phone-%02d' "$2")
  name=$(printf '%s-%03d' "$device_label" "$1")
  if [ "$2" -eq "$devices" ] && [ "$devices" -gt 1 ]; then scenario=timeouts; fi
  if [ "$2" -eq 2 ]; then cap=(OMBRIX_TRACE_MAX_BYTES=6000); fi
  env OMBRIX_TRACE="$out/traces/$name.trace" OMBRIX_TRACE_LABEL="$device_label" \
    OMBRIX_SIM_SCENARIO="$out/scenarios/$scenario.txt" OMBRIX_LOG_STDOUT=off ${cap[@]+"${cap[@]}"} \
    "$java" -Xshare:auto -XX:TieredStopAtLevel=1 -Djava.library.path="$library_path" -cp "$classpath" \
    com.vantorix.location.ombrix.demo.KelAdaptorDemo --fixes "$fixes" >"$out/logs/$name.out" 2>"$out/logs/$name.err" ||
    { echo "fleet-recipe: the capture of $name failed (exit $?; $out/logs/$name.err)" >&2; return 1; }
}

echo "=== fleet: $traces traces of $fixes fixes on $devices devices into $out/traces"
failed=0
for ((k = 0; k < traces; ++k)); do
  capture "$k" $((k % devices + 1)) &
  while [ "$(jobs -rp | wc -l)" -ge "$cpus" ]; do wait -n || failed=1; done
done
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || failed=1; done
wait || failed=1
[ "$failed" -eq 0 ] || exit 1

echo "=== fleet: $dump -j $cpus --json-split $out/export $out/traces"
"$dump" -j "$cpus" --json-split "$out/export" "$out/traces"
wc -l "$out"/export/*.jsonl | sed 's/^/  /'

echo "=== fleet: DuckDB"
OMBRIX_NODE_MODULES="$root/build/npm" node "$root/scripts/fleet/fleet_query.mjs" "$out/export" ${check[@]+"${check[@]}"}
