#!/usr/bin/env bash
# Checks the platform build file Android.bp on the host. The platform's own
# build is not available here, so Debian's tools stand in for it: bpfix
# (package soong) parses the whole file as the platform does, and mini-soong
# turns the library's module into a Makefile whose build must agree with the
# CMake build: the same sources, linked against the Android log library and
# the modem client library (here the simulator), exporting exactly the
# symbols of abi/exported_symbols.txt. mini-soong builds no binaries, tests,
# prebuilts or Java, so for those modules every file they name must exist and
# TEST_MAPPING must name only tests the file defines; and the supported
# device layouts must agree across Android.bp, android/ and README.md.
# Prints one line per check and a ctest-like total.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
require "mini-soong" command -v mini-soong
require "bpfix (soong)" command -v bpfix

dir="$root/build/android_bp"
cmake_dir="$dir/cmake"
tree="$dir/tree"
logs="$dir/logs"
triplet="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
android_libdir="/usr/lib/$triplet/android"
rm -rf "$tree" "$logs"
mkdir -p "$tree" "$logs"

passed=0
failed=0
# check NAME COMMAND...: runs one check with its output in logs/NAME.log,
# which is shown when the check fails.
check() {
  local name="$1"
  shift
  if "$@" >"$logs/$name.log" 2>&1; then
    echo "android_bp: $name ... Passed"
    record_result passed "android_bp: $name"
    passed=$((passed + 1))
  else
    echo "android_bp: $name ... Failed"
    sed 's/^/    /' "$logs/$name.log"
    record_result failed "android_bp: $name" "log: $logs/$name.log"
    failed=$((failed + 1))
  fi
}

# bpfix prints parse errors but exits 0, and prints a diff for any fix or
# reformatting it would apply: the file passes when it has nothing to say.
bpfix_clean() {
  local out
  out="$(cd "$root" && bpfix -d Android.bp 2>&1)"
  [ -z "$out" ] || {
    echo "$out"
    return 1
  }
}

# The CMake build's sources of the library (its object library, which the
# shared library is made of, and the trace module's archive it links), from
# a CMake file-api query, one path relative to the tree a line. That build
# also makes the simulator.
cmake_sources() {
  mkdir -p "$cmake_dir/.cmake/api/v1/query/client-android_bp" || return 1
  : >"$cmake_dir/.cmake/api/v1/query/client-android_bp/codemodel-v2" || return 1
  cmake -S "$root" -B "$cmake_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBRIX_BUILD_TESTS=OFF ||
    return 1
  cmake --build "$cmake_dir" --parallel "$jobs" --target ombrix_modem_sim || return 1
  python3 - "$cmake_dir/.cmake/api/v1/reply" ombrix_kel_adaptor ombrix_trace >"$dir/cmake_srcs.txt" <<'EOF' || return 1
import json, pathlib, sys
reply, targets = pathlib.Path(sys.argv[1]), sys.argv[2:]
index = json.loads(max(reply.glob("index-*.json")).read_text())
codemodel = json.loads((reply / index["reply"]["client-android_bp"]["codemodel-v2"]["jsonFile"]).read_text())
all_targets = {t["id"]: t for t in codemodel["configurations"][0]["targets"]}


def target_json(name):
    found = [t for t in all_targets.values() if t["name"] == name]
    if not found:
        sys.exit(f"no target {name} in the CMake build")
    return json.loads((reply / found[0]["jsonFile"]).read_text())


def compiled(part):
    return [s["path"] for s in part["sources"] if "compileGroupIndex" in s]


# The library is made of its rooms' object libraries (cmake/Rooms.cmake) and
# the archives named after it.
library, archives = targets[0], targets[1:]
paths = []
for dependency in target_json(library).get("dependencies", []):
    part = json.loads((reply / all_targets[dependency["id"]]["jsonFile"]).read_text())
    if part["type"] == "OBJECT_LIBRARY":
        paths += compiled(part)
if not paths:
    sys.exit(f"{library} is made of no object library")
for archive in archives:
    paths += compiled(target_json(archive))
for path in sorted(paths):
    print(path)
EOF
  [ -s "$dir/cmake_srcs.txt" ] && cat "$dir/cmake_srcs.txt"
}

# make_tree BP DIR: a scratch tree DIR holding the blueprint BP and the source
# folders, in which mini-soong writes the Makefile; only the expected notices
# about the module types it does not know may appear.
make_tree() {
  local bp="$1" at="$2"
  mkdir -p "$at" && cp "$bp" "$at/Android.bp" || return 1
  for d in adaptor framework include modem_client java trace; do
    ln -sfn "$root/$d" "$at/$d" || return 1
  done
  (cd "$at" && mini-soong Android.bp Makefile) 2>"$at/mini-soong.err" || {
    cat "$at/mini-soong.err"
    return 1
  }
  cat "$at/mini-soong.err"
  ! grep -vE '^WARNING: (java_library|prebuilt_etc|license|package) not yet supported$' "$at/mini-soong.err" ||
    return 1
  grep -q '^libombrix_kel_adaptor_SRCS' "$at/Makefile" || {
    echo "the Makefile does not build libombrix_kel_adaptor"
    return 1
  }
}

# The sources the generated Makefile compiles into the library, with the
# variables of its defaults expanded by make itself.
makefile_sources() {
  make -s -C "$1" -f Makefile --eval 'ombrix-print-srcs: ; @echo $(libombrix_kel_adaptor_SRCS)' \
    ombrix-print-srcs | tr ' ' '\n' | sed '/^$/d' | LC_ALL=C sort
  [ "${PIPESTATUS[0]}" -eq 0 ]
}

same_sources() {
  local at="$1"
  makefile_sources "$at" >"$at/bp_srcs.txt" || return 1
  if ! diff -u --label CMake --label Android.bp "$dir/cmake_srcs.txt" "$at/bp_srcs.txt"; then
    echo "Android.bp's srcs must list exactly the sources of the CMake library ombrix_kel_adaptor (its rooms' object libraries and ombrix_trace)"
    return 1
  fi
}

# A blueprint that misses one source of the CMake build must be caught.
missing_source_caught() {
  local scratch="$dir/missing" dropped
  dropped="$(tail -n 1 "$dir/cmake_srcs.txt")"
  [ -n "$dropped" ] && rm -rf "$scratch" && mkdir -p "$scratch" || return 1
  grep -vF "\"$dropped\"," "$root/Android.bp" >"$scratch/Android.bp.in" || return 1
  make_tree "$scratch/Android.bp.in" "$scratch/tree" || return 1
  if same_sources "$scratch/tree"; then
    echo "a blueprint without $dropped passed the source check"
    return 1
  fi
  echo "a blueprint without $dropped is refused"
}

# Builds the library from the generated Makefile. The simulator takes the
# place of the device's modem client library under the module's name. What
# the platform would add itself is passed in: the headers that liblog exports
# (Debian keeps them in /usr/include/android), the JDK's jni.h for
# jni_headers, the standard of cpp_std (which mini-soong does not read: it
# would compile as C++11), and the platform's -Wl,--no-undefined. The linker
# traces which files it links.
build_library() {
  ln -sfn "$cmake_dir/modem_client/sim/libombrix_modem_sim.so" "$tree/libloc_client.so" || return 1
  local std
  std="$(sed -n 's/^ *cpp_std: *"\([^"]*\)",$/\1/p' "$root/Android.bp")"
  [ -n "$std" ] || std=c++17
  (cd "$tree" &&
    LIBRARY_PATH=. DEB_LDFLAGS_MAINT_APPEND="-Wl,--no-undefined -Wl,--trace" \
      DEB_CPPFLAGS_MAINT_APPEND="-I$JAVA_HOME/include -I$JAVA_HOME/include/linux" \
      make CXXFLAGS="-std=$std" liblog_INCLUDES=-I/usr/include/android libombrix_kel_adaptor.so)
}

# The link used the host's Android log library and the simulator, and the
# library needs both at run time.
links_platform_libraries() {
  local needed
  grep -x "$android_libdir/liblog.so" "$logs/build.log" || return 1
  grep -x "./libloc_client.so" "$logs/build.log" || return 1
  needed="$(readelf -d "$tree/libombrix_kel_adaptor.so" | grep NEEDED)" || return 1
  echo "$needed"
  grep -qE '\[liblog\.so(\.[0-9]+)*\]' <<<"$needed" && grep -q '\[libombrix_modem_sim.so\]' <<<"$needed"
}

# Exported symbols, listed as scripts/update-abi.sh lists them.
same_exports() {
  nm -D --defined-only -C "$tree/libombrix_kel_adaptor.so" | sed -E 's/^[0-9a-fA-F]* +[A-Za-z] +//' |
    LC_ALL=C sort -u >"$dir/exported_symbols.txt"
  [ "${PIPESTATUS[0]}" -eq 0 ] || return 1
  diff -u --label abi/exported_symbols.txt --label Android.bp-build "$root/abi/exported_symbols.txt" \
    "$dir/exported_symbols.txt"
}

# Every file a module names (sources, prebuilts, init fragments, licence
# texts) exists, the licence module names its text, and TEST_MAPPING is
# JSON naming exactly the cc_test modules of the file.
named_files_exist() {
  python3 - "$root" <<'EOF'
import glob, json, os, re, sys
root = sys.argv[1]
bp = open(os.path.join(root, "Android.bp")).read()
bp = re.sub(r"//[^\n]*", "", bp)
missing = []
for prop in re.finditer(r"\b(srcs|src|init_rc|license_text)\s*:\s*(\[[^\]]*\]|\"[^\"]*\")", bp):
    for path in re.findall(r'"([^"]+)"', prop.group(2)):
        if not glob.glob(os.path.join(root, path), recursive=True):
            missing.append(path)
for path in missing:
    print("Android.bp names a file that is not in the tree: " + path)
# A licence module names the text of its terms.
for body in re.findall(r"\blicense\s*\{([^}]*)\}", bp):
    if "license_text" not in body:
        missing.append("license_text")
        print("Android.bp's license module names no license_text")
tests = set(re.findall(r'cc_test\s*\{\s*name:\s*"([^"]+)"', bp))
mapping = json.load(open(os.path.join(root, "TEST_MAPPING")))
named = {t["name"] for group in mapping.values() for t in group}
for name in sorted(named - tests):
    print("TEST_MAPPING names a test Android.bp does not define: " + name)
for name in sorted(tests - named):
    print("TEST_MAPPING does not run the test " + name)
sys.exit(1 if missing or named != tests else 0)
EOF
}

# README.md's example app module of a device tree parses, is formatted as
# bpfix writes it, and names modules that Android.bp defines.
readme_example_parses() {
  local example="$dir/readme_example.bp" used name
  python3 - "$root/README.md" >"$example" <<'EOF' || return 1
import re, sys
blocks = re.findall(r"```bp\n(.*?)```", open(sys.argv[1]).read(), re.S)
if len(blocks) != 1:
    sys.exit("README.md must hold exactly one ```bp block, not %d" % len(blocks))
sys.stdout.write(blocks[0])
EOF
  local out
  out="$(bpfix -d "$example" 2>&1)"
  [ -z "$out" ] || {
    echo "$out"
    return 1
  }
  used="$(grep -oE '"(lib[a-z_]+|ombrix[a-z._-]+)"' "$example" | tr -d '"' | sort -u)"
  [ -n "$used" ] || return 1
  for name in $used; do
    grep -q "name: \"$name\"" "$root/Android.bp" || {
      echo "README.md's example names $name, which Android.bp does not define"
      return 1
    }
  done
}

# The supported device layouts agree across Android.bp, the init fragment,
# the SELinux files and README.md's examples (scripts/check_android_layouts.py).
layouts_agree() { python3 "$root/scripts/check_android_layouts.py" "$root"; }

# A tree in which one piece disagrees must be refused: each line is a file
# and a sed expression that makes it disagree.
layouts_mismatch_caught() {
  local scratch="$dir/layouts" file edit
  while IFS='|' read -r file edit; do
    rm -rf "$scratch" && mkdir -p "$scratch/android/sepolicy" || return 1
    for f in Android.bp README.md android/ombrix.rc android/sepolicy/file_contexts \
      android/sepolicy/property_contexts android/sepolicy/ombrix.te; do
      cp "$root/$f" "$scratch/$f" || return 1
    done
    sed -i -e "$edit" "$scratch/$file" || return 1
    if cmp -s "$root/$file" "$scratch/$file"; then
      echo "the edit '$edit' changed nothing in $file"
      return 1
    fi
    if python3 "$root/scripts/check_android_layouts.py" "$scratch"; then
      echo "a tree with '$edit' in $file passed the layout check"
      return 1
    fi
    echo "refused: '$edit' in $file"
  done <<'EOF'
android/ombrix.rc|s/ombrix 0700 gps gps/ombrix 0700 system system/
README.md|/^    compile_multilib: "32",$/d
README.md|s/^    user gps$/    user system/
Android.bp|s/^    init_rc: \["android\/ombrix.rc"\],/    required: ["ombrix.conf"],\n&/
Android.bp|0,/^    compile_multilib: "32",$/s//    compile_multilib: "both",/
android/sepolicy/ombrix.te|/^set_prop(shell/d
EOF
}

check bpfix bpfix_clean
check named_files named_files_exist
check readme_example readme_example_parses
check layouts layouts_agree
check layouts_mismatch_caught layouts_mismatch_caught
check cmake_sources cmake_sources
check makefile make_tree "$root/Android.bp" "$tree"
check same_sources same_sources "$tree"
check missing_source_caught missing_source_caught
check build build_library
check links links_platform_libraries
check exports same_exports

total=$((passed + failed))
echo "$((passed * 100 / total))% tests passed, $failed tests failed out of $total"
[ "$failed" -eq 0 ]
