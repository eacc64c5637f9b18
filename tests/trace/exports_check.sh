#!/usr/bin/env bash
# exports_check.sh POSTCARD_DUMP FIELD_TRACE_WRITER SCRATCH_DIR
# The machine-readable modes parse as what they claim to be (every --json
# line a JSON object, --geojson one RFC 7946 FeatureCollection, --csv rows of
# the header's width), and no mode lets a raw control byte of the trace (its
# header names the library with quotes, a backslash and an escape sequence)
# reach the output. The CSV carries every scalar of the JSON exchange line,
# the session's trace id and label among them, with the same values.
set -uo pipefail
dump="$1" writer="$2" dir="$3"
mkdir -p "$dir"
trace="$dir/field.trace"
"$writer" "$trace" && "$writer" --identity "$dir/identity.trace" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for mode in --summary --explain --json --csv --geojson --calls --trace --modem; do
  "$dump" "$mode" "$trace" >"$dir/out" 2>&1 || fail "$mode exits $?"
  if LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' "$dir/out"; then fail "$mode printed a raw control byte"; fi
done
"$dump" --html "$dir/page.html" "$trace" || fail "--html exits $?"
if LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' "$dir/page.html"; then fail "--html wrote a raw control byte"; fi
"$dump" --json "$trace" >"$dir/json" && "$dump" --geojson "$trace" >"$dir/geojson" && "$dump" --csv "$trace" >"$dir/csv" ||
  fail "an export failed"
"$dump" --json "$dir/identity.trace" >"$dir/identity.json" && "$dump" --csv "$dir/identity.trace" >"$dir/identity.csv" ||
  fail "an export of the named trace failed"
python3 - "$dir" <<'PY' || fail "the exports do not parse"
import csv, json, sys
d = sys.argv[1]
lines = [json.loads(l) for l in open(d + "/json")]
assert all(isinstance(o, dict) and "type" in o for o in lines), "a --json line is not an object with a type"
assert lines[0]["library"] == '1.0 "test" \u001b[0m\\', lines[0]["library"]
assert lines[-1]["type"] == "end" and lines[-1]["cards"] == 23
g = json.load(open(d + "/geojson"))
assert g["type"] == "FeatureCollection" and len(g["features"]) == 5
for f in g["features"]:
    assert f["type"] == "Feature" and "properties" in f
    if f["geometry"] is not None:
        lon, lat = f["geometry"]["coordinates"]
        assert f["geometry"]["type"] == "Point" and -180 <= lon <= 180 and -90 <= lat <= 90 and lon < lat
rows = list(csv.reader(open(d + "/csv")))
assert len(rows) == 8 and all(len(r) == len(rows[0]) for r in rows), "ragged CSV"

import re
def cell(value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "1" if value else "0"
    return value
def same(a, b):
    try:
        return float(a) == float(b)
    except (TypeError, ValueError):
        return a == b
exchanges = [o for o in map(json.loads, open(d + "/identity.json")) if o["type"] == "exchange"]
rows = list(csv.DictReader(open(d + "/identity.csv")))
assert len(rows) == len(exchanges) == 7, (len(rows), len(exchanges))
for line, row in zip(exchanges, rows):
    for key, value in line.items():
        if key in ("type", "schema", "fix", "injection"):  # objects, flattened into their own columns
            continue
        assert key in row, f"the CSV has no column {key}"
        text = re.sub(r"\\x([0-9a-f]{2})", lambda m: chr(int(m.group(1), 16)), row[key])
        assert same(cell(value), text), f"call {line['call']}: {key} is {value!r} in JSON, {row[key]!r} in the CSV"
assert rows[0]["trace_id"] == "5e55104e0001ff7f800a225c1b9fc3a9" and rows[0]["label"] == r"lab \x5c bench-7", rows[0]
PY
[ "$failures" -eq 0 ] && echo "exports: JSON, GeoJSON and CSV parse; no raw control byte in any mode"
[ "$failures" -eq 0 ]
