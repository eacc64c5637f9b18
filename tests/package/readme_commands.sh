#!/usr/bin/env bash
# The README's commands for someone who has run only its two commands
# (bash scripts/demo.sh, bash scripts/test.sh):
# - every build folder a command names is one the demo makes (build/demo),
#   so that it is there whichever of the two was run, or one the line
#   itself makes;
# - the block that installs the library and runs the Java example runs as
#   written, with HOME in a scratch folder and this test's build standing in
#   for build/demo (the demo's build installs the same files).
#
#   readme_commands.sh README ROOT BUILD_DIR
set -uo pipefail
readme="$1" root="$2" build_dir="$3"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/ombrix_readme_$$_XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
failures=0

# The command lines: fenced sh blocks and indented lines that run a program.
commands="$(python3 - "$readme" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
lines = []
for block in re.findall(r"```sh\n(.*?)```", text, re.S):
    lines += block.splitlines()
lines += [l[4:] for l in text.splitlines() if re.match(r"    (bash|cmake|javac|java|adb|build/|OMBRIX_)", l)]
print("\n".join(lines))
PY
)"
made="$(sed -n 's|.*configure_and_build "$root/build/\([A-Za-z0-9_-]*\)".*|\1|p' "$root/scripts/demo.sh")"
while IFS= read -r line; do
  for name in $(grep -o 'build/[A-Za-z0-9_-]*' <<<"$line" | sed 's|build/||' | sort -u); do
    if ! grep -qx -- "$name" <<<"$made" && ! grep -q -- "-B build/$name" <<<"$line"; then
      echo "FAIL: README.md's command names build/$name, which bash scripts/demo.sh does not make: $line"
      failures=$((failures + 1))
    fi
  done
done <<<"$commands"

block="$(python3 - "$readme" <<'PY'
import re, sys
blocks = [b for b in re.findall(r"```sh\n(.*?)```", open(sys.argv[1]).read(), re.S) if "cmake --install" in b]
if len(blocks) != 1:
    sys.exit("README.md must hold one ```sh block that installs, not %d" % len(blocks))
sys.stdout.write(blocks[0])
PY
)" || {
  echo "FAIL: $block"
  exit 1
}
mkdir -p "$scratch/home" "$scratch/tree/tests/package/java"
cp "$root/tests/package/java/FixOnce.java" "$scratch/tree/tests/package/java/"
if ! (cd "$scratch/tree" && HOME="$scratch/home" bash -e -c "${block//build\/demo/$build_dir}") >"$scratch/out" 2>&1; then
  echo "FAIL: README.md's install and run commands failed:"
  sed 's/^/    /' "$scratch/out"
  failures=$((failures + 1))
elif ! grep -q '^init 0, connect 0, getKelFix 0: lat ' "$scratch/out"; then
  echo "FAIL: README.md's Java example did not get a fix:"
  sed 's/^/    /' "$scratch/out"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "README commands: every build folder is the demo's, and the install block runs"
exit $((failures != 0))
