#!/usr/bin/env bash
# Installs the npm packages the project needs, as scripts/fleet/package.json
# and its lock file name them (DuckDB's Node.js API, for the fleet recipe),
# into build/npm/node_modules: never globally. Idempotent: the registry is
# asked only when build/npm does not hold exactly the locked packages yet.
# Called by scripts/install-deps.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
from="$root/scripts/fleet" into="$root/build/npm"

# Written once an installation of this lock has finished.
stamp="$into/installed.lock"
if cmp -s "$from/package-lock.json" "$stamp"; then exit 0; fi
if ! command -v npm >/dev/null 2>&1; then
  echo "install-npm: npm not found (Debian's nodejs with npm)" >&2
  exit 1
fi
echo "install-npm: installing the locked packages of scripts/fleet into build/npm"
mkdir -p "$into"
rm -f "$stamp"
cp "$from/package.json" "$from/package-lock.json" "$into/"
# npm ci installs exactly the lock and checks every package's integrity.
(cd "$into" && npm ci --no-audit --no-fund --loglevel=error)
cp "$from/package-lock.json" "$stamp"
