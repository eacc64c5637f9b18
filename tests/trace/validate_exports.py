#!/usr/bin/python3
"""validate_exports.py SCHEMA_DIR FILE[=TYPE]...

Validates every line of each FILE (JSON lines of postcard_dump) against the
JSON Schema (draft 2020-12) of its type, SCHEMA_DIR/<type>.schema.json; with
=TYPE a file must hold lines of that type only (a file of --json-split).
Prints each failure as FILE:LINE: what, and exits 1 when there was one."""
import json
import pathlib
import sys

import jsonschema

schema_dir = pathlib.Path(sys.argv[1])
validators = {}
for path in schema_dir.glob("*.schema.json"):
    schema = json.loads(path.read_text())
    jsonschema.Draft202012Validator.check_schema(schema)
    validators[path.name[: -len(".schema.json")]] = jsonschema.Draft202012Validator(schema)

failures = 0
lines = 0
for arg in sys.argv[2:]:
    name, _, only = arg.partition("=")
    for number, text in enumerate(open(name, encoding="ascii"), 1):
        lines += 1
        where = f"{name}:{number}"
        try:
            line = json.loads(text)
        except ValueError as e:
            print(f"{where}: not JSON: {e}")
            failures += 1
            continue
        kind = line.get("type") if isinstance(line, dict) else None
        if only and kind != only:
            print(f"{where}: a line of type {kind!r} in the file of {only!r}")
            failures += 1
        if kind not in validators:
            print(f"{where}: no schema for type {kind!r}")
            failures += 1
            continue
        for error in validators[kind].iter_errors(line):
            print(f"{where}: {kind}: {'/'.join(map(str, error.absolute_path)) or '(line)'}: {error.message}")
            failures += 1
print(f"validate_exports: {lines} lines, {failures} failures")
sys.exit(1 if failures else 0)
