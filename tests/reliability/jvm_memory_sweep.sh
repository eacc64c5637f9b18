#!/usr/bin/env bash
# Runs the demo on a real JVM under a sweep of address-space limits
# (ulimit -v) around the least it needs, so that memory runs out at every
# step of the library's work: loading, init, connect, the fixes, the WiFi
# injection and the modem callbacks. Wherever it runs out, the process must
# end with one of the codes the demo and the JVM specify (0, or 1 for a
# failed connect or the JVM's own out-of-memory exit), never killed by the
# loader (127, "cannot allocate memory for thread-local data") or by a
# signal.
#
#   jvm_memory_sweep.sh JAVA CLASSPATH LIBRARY_PATH
#
# OMBRIX_SWEEP_STEPS (default 300) sets the number of limits tried, spread
# evenly from 4 MiB below to 2 MiB above the least (in steps of 4 MiB) under
# which the demo works.
set -uo pipefail
java="$1" classpath="$2" library_path="$3"
steps="${OMBRIX_SWEEP_STEPS:-300}"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/ombrix_memory_sweep_$$_XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
# A small JVM, so that the limit that lets it start is close to the one at
# which the library's own allocations fail.
jvm=("$java" -Xmx32m -Xms8m -Xss512k -XX:ReservedCodeCacheSize=16m -XX:CompressedClassSpaceSize=16m
  -XX:MaxMetaspaceSize=64m -XX:+UseSerialGC -XX:TieredStopAtLevel=1 -XX:-UsePerfData
  "-XX:ErrorFile=$scratch/hs_err_%p.log" -Djava.library.path="$library_path" -cp "$classpath"
  com.vantorix.location.ombrix.demo.KelAdaptorDemo --fixes 3)

# run KIB: runs the demo under that limit; its exit status is the result,
# its output is in $scratch/out.
run() {
  (ulimit -v "$1" && cd "$scratch" && timeout -k 5 60 "${jvm[@]}") >"$scratch/out" 2>&1
}

# Upwards in coarse steps: the least limit under which the JVM reaches the
# demo's main (which prints its scenario line before it loads the library),
# and the least under which the whole demo works. Between the two, memory
# runs out somewhere on the library's way at every limit.
coarse=4096
limit=131072
reached=0 works=0
while [ "$limit" -le 4194304 ]; do
  run "$limit"
  if [ "$reached" -eq 0 ] && grep -q '^scenario:' "$scratch/out"; then reached=$limit; fi
  if grep -q '^sendWiFiScan.* -> 0' "$scratch/out"; then
    works=$limit
    break
  fi
  limit=$((limit + coarse))
done
if [ "$works" -eq 0 ]; then
  echo "the demo does not run even under a limit of 4194304 KiB:"
  cat "$scratch/out"
  exit 1
fi
[ "$reached" -ne 0 ] || reached=$works
# Memory runs out on the library's way mostly within the last few MiB below
# the least that works: the sweep covers them closely.
first=$((works - coarse))
[ "$first" -ge "$reached" ] || first=$reached
step_kib=$(((works + coarse / 2 - first) / steps))
[ "$step_kib" -ge 4 ] || step_kib=4
echo "the demo starts from about $reached KiB and works from about $works KiB;" \
  "sweeping $steps limits from $first KiB, $step_kib KiB apart"

bad=0 pressed=0
declare -A seen
for ((i = 0; i < steps; ++i)); do
  limit=$((first + i * step_kib))
  run "$limit"
  status=$?
  seen[$status]=$((${seen[$status]:-0} + 1))
  # The library was loaded and memory ran out while it worked.
  if grep -q '^init(' "$scratch/out" && ! grep -q '^sendWiFiScan.* -> 0' "$scratch/out"; then
    pressed=$((pressed + 1))
  fi
  case "$status" in
    0 | 1) ;;
    *)
      bad=$((bad + 1))
      echo "under $limit KiB the demo ended with status $status:"
      sed 's/^/    /' "$scratch/out" | tail -n 20
      ;;
  esac
done
for status in "${!seen[@]}"; do echo "exit status $status: ${seen[$status]} runs"; done
echo "$pressed runs ran out of memory after the library was loaded"
if [ "$pressed" -eq 0 ]; then
  echo "no run ran out of memory while the library worked: the sweep tested nothing"
  exit 1
fi
[ "$bad" -eq 0 ]
