#!/usr/bin/env bash
# fleet_recipe_check.sh BUILD_DIR SCRATCH_DIR
# Runs the fleet recipe (scripts/fleet-recipe.sh) small: four devices, one
# trace each of three fixes, the second's rotated into two files, the
# fourth's with a time-out. DuckDB's answers must equal the dump tool's own
# per-trace lines to the last digit (the recipe's --check), Parquet must give
# them back, the rotated pair must be one trace, and every exported line of
# the demo's traces must hold to its JSON Schema.
set -uo pipefail
build="$1" dir="$2"
root="$(cd "$(dirname "$0")/../.." && pwd)"
skip() {
  echo "fleet_recipe: $*"
  [ "${CI:-}" = "true" ] && exit 1
  exit 77
}
command -v node >/dev/null 2>&1 || skip "node not found (Debian's nodejs)"
[ -f "$root/build/npm/node_modules/@duckdb/node-api/package.json" ] ||
  skip "@duckdb/node-api is not in build/npm (scripts/install-deps.sh installs it)"
/usr/bin/python3 -c 'import jsonschema' 2>/dev/null || skip "/usr/bin/python3 has no jsonschema (python3-jsonschema)"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
bash "$root/scripts/fleet-recipe.sh" --build "$build" --devices 4 --traces 4 --fixes 3 --out "$dir" --check ||
  fail "the recipe exits $?"
[ -f "$dir/traces/phone-02-001.trace.1" ] || fail "phone-02's capture did not rotate"
[ "$(grep -c '"label":"phone-02"' "$dir/export/traces.jsonl")" -eq 1 ] || fail "phone-02's rotated pair is not one trace"
grep -q '"label":"phone-04".*"timed_out":1,' "$dir/export/traces.jsonl" || fail "phone-04 has no time-out"
files=()
for pair in headers=header exchanges=exchange answers=late_answer events=event errors=error ends=end traces=trace; do
  files+=("$dir/export/${pair%%=*}.jsonl=${pair#*=}")
done
/usr/bin/python3 "$root/tests/trace/validate_exports.py" "$root/tools/schema" "${files[@]}" ||
  fail "the demo's exports do not hold to their schemas"
[ "$failures" -eq 0 ] && echo "fleet_recipe: DuckDB agrees with --fleet, Parquet reads back, the exports hold to their schemas"
[ "$failures" -eq 0 ]
