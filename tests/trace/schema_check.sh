#!/usr/bin/env bash
# schema_check.sh POSTCARD_DUMP FIELD_TRACE_WRITER SCHEMA_DIR TRACK SCRATCH_DIR FIXTURE...
# Every JSON line the tool writes (--json, --json --reference, --fleet, and
# each file of --json-split) holds to the JSON Schema of its type, for the
# field tools' traces (one whose header names the trace with hostile texts,
# one of many threads, one of edge values, a first-version one, one torn)
# and the fixtures given (a demo capture, the fuzzers' corpus of real and
# damaged captures); each file of --json-split holds one type only. Validated with Debian's python3-jsonschema (draft 2020-12).
set -uo pipefail
dump="$1" writer="$2" schemas="$3" track="$4" dir="$5"
shift 5
validate=(/usr/bin/python3 "$(dirname "$0")/validate_exports.py" "$schemas")
if ! /usr/bin/python3 -c 'import jsonschema; jsonschema.Draft202012Validator' 2>/dev/null; then
  echo "schema_check: /usr/bin/python3 has no jsonschema with draft 2020-12 (python3-jsonschema)"
  [ "${CI:-}" = "true" ] && exit 1
  exit 77
fi
rm -rf "$dir"
mkdir -p "$dir/traces"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
"$writer" "$dir/traces/field.trace" && "$writer" --identity "$dir/traces/identity.trace" &&
  "$writer" --threads 4 --calls 20 "$dir/traces/threads.trace" && "$writer" --edges "$dir/traces/edges.trace" &&
  "$writer" --first-version "$dir/traces/first_version.trace" || exit 1
head -c -3 "$dir/traces/field.trace" >"$dir/traces/torn.trace"
for fixture in "$@"; do cp "$fixture" "$dir/traces/"; done
outputs=()
for trace in "$dir"/traces/*; do
  name=$(basename "$trace")
  for mode in json fleet; do
    "$dump" "--$mode" "$trace" >"$dir/$name.$mode" 2>/dev/null
    status=$?
    [ "$status" -le 1 ] || fail "--$mode $name exits $status"
    outputs+=("$dir/$name.$mode")
  done
done
"$dump" --json --reference "$track" "$dir/traces/identity.trace" >"$dir/reference.json" || fail "--reference exits $?"
outputs+=("$dir/reference.json")
"$dump" -j 3 --json-split "$dir/split" --reference "$track" "$dir/traces" 2>/dev/null
[ $? -le 1 ] || fail "--json-split exits $?"
for pair in headers=header exchanges=exchange answers=late_answer events=event errors=error ends=end traces=trace \
            references=reference; do
  file="$dir/split/${pair%%=*}.jsonl"
  [ -s "$file" ] || fail "--json-split wrote nothing into $file"
  outputs+=("$file=${pair#*=}")
done
"${validate[@]}" "${outputs[@]}" || fail "an export does not hold to its schema"
[ "$failures" -eq 0 ] && echo "schema_check: every line of --json, --fleet and --json-split holds to its schema"
[ "$failures" -eq 0 ]
