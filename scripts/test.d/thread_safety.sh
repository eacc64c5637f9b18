#!/usr/bin/env bash
# Builds the library and the dump tool with Clang's thread-safety analysis as
# errors: every annotated lock must guard the data it is said to guard. Then it proves the
# analysis bites: each misuse below, made in a scratch copy of one source and
# compiled with that source's own command, must be refused. One result for
# the build and one per misuse.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
require "clang++ (clang)" command -v clang++

dir="$root/build/thread_safety"
scratch="$dir/misuses"
mkdir -p "$root/build"
echo "thread_safety: clang++ $(clang++ -dumpversion), -Wthread-safety -Werror, targets ombrix_kel_adaptor and postcard_dump in $dir"
if ! cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
     -DCMAKE_C_COMPILER=clang -DOMBRIX_BUILD_TESTS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
     "-DCMAKE_CXX_FLAGS=-Wthread-safety -Werror" >"$dir.configure.log" 2>&1; then
  cat "$dir.configure.log"
  record_result failed "thread_safety: build" "configure failed (log: $dir.configure.log)"
  exit 1
fi
if ! cmake --build "$dir" --parallel "$jobs" --target ombrix_kel_adaptor postcard_dump; then
  record_result failed "thread_safety: build" "the analysis refused the library or the dump tool"
  exit 1
fi
record_result passed "thread_safety: build"

# misuse NAME SOURCE PYTHON_REPLACEMENT EXPECTED: SOURCE (relative to the
# tree) with one text replaced must fail to compile with EXPECTED in clang's
# message. The replacement is "old text" -> "new text", checked to apply.
misuse() {
  local name="$1" source="$2" old="$3" new="$4" expected="$5"
  local copy log="$scratch/$name.log"
  copy="$scratch/$name/$(basename "$source")"
  mkdir -p "$scratch/$name"
  if ! python3 - "$root/$source" "$copy" "$old" "$new" <<'EOF'; then
import sys
source, copy, old, new = sys.argv[1:]
text = open(source).read()
if text.count(old) != 1:
    sys.exit(f"the misuse does not apply: {old!r} occurs {text.count(old)} times in {source}")
open(copy, "w").write(text.replace(old, new))
EOF
    record_result failed "thread_safety: refuses $name" "the misuse no longer applies to $source"
    failures=$((failures + 1))
    return
  fi
  # The source's own compile command, on the copy; only the analysis decides.
  local command
  command="$(python3 - "$dir/compile_commands.json" "$root/$source" "$copy" <<'EOF'
import json, shlex, sys
commands, source, copy = sys.argv[1:]
for entry in json.load(open(commands)):
    if entry["file"] == source:
        words = shlex.split(entry["command"])
        words = [copy if w == source else w for w in words]
        if "-o" in words:
            i = words.index("-o")
            del words[i:i + 2]
        print(shlex.join(words + ["-fsyntax-only"]))
        break
else:
    sys.exit(f"no compile command for {source}")
EOF
)" || {
    record_result failed "thread_safety: refuses $name" "no compile command for $source"
    failures=$((failures + 1))
    return
  }
  if (cd "$dir" && eval "$command") >"$log" 2>&1; then
    echo "thread_safety: $name: built clean, the analysis must refuse it"
    record_result failed "thread_safety: refuses $name" "built clean (log: $log)"
    failures=$((failures + 1))
  elif grep -q -- "$expected" "$log"; then
    echo "thread_safety: $name: refused, as it must be"
    record_result passed "thread_safety: refuses $name"
  else
    cat "$log"
    record_result failed "thread_safety: refuses $name" "failed for another reason than \"$expected\" (log: $log)"
    failures=$((failures + 1))
  fi
}

rm -rf "$scratch"
failures=0
misuse "closed written outside the queue's lock" framework/sync/blocking_queue_impl.cpp \
  "int BlockingQueueImpl::close() {
  int code = 0;" \
  "int BlockingQueueImpl::close() {
  closed = true;
  int code = 0;" \
  "writing variable 'closed' requires holding mutex 'this' exclusively"
misuse "settings written after a failed lock" framework/log/static_log_setup.cpp \
  "    if (lock.locked()) {
      detach();" \
  "    {
      detach();" \
  "calling function 'detach' requires holding mutex 'log_settings' exclusively"
misuse "a job taken without the ordered jobs' lock" tools/ordered_jobs.cpp \
  "bool Runner::take(size_t* k) {
  vx_loc_fw::PlainLock lock(&mutex);" \
  "bool Runner::take(size_t* k) {
  if (next >= count) return false;
  vx_loc_fw::PlainLock lock(&mutex);" \
  "reading variable 'next' requires holding mutex 'mutex'"
[ "$failures" -eq 0 ]
