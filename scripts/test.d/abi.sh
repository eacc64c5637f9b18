#!/usr/bin/env bash
# Fails when the exported interface of the host library differs from the one
# kept in abi/: the list of exported symbols, and abidiff's comparison of the
# types and functions declared in the public headers. The private insides of
# system types (abi/suppressions.abignore) are not compared, so the check holds
# on every point release of the C library and the compiler.
#
# Before the real check it proves itself on scratch copies of the kept
# description: a changed private field of a C library type must pass, and a
# changed field or virtual function order of a public class, or an exported
# symbol gone, must each fail.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
require "abidiff (abigail-tools)" command -v abidiff
require "nm (binutils)" command -v nm

# OMBRIX_ABI_KEEP=1 keeps the scratch folder, to read what a case printed.
scratch="$(mktemp -d)"
if [ -n "${OMBRIX_ABI_KEEP:-}" ]; then echo "abi: scratch folder $scratch"; else trap 'rm -rf "$scratch"' EXIT; fi
fresh="$scratch/fresh"
bash "$root/scripts/update-abi.sh" --out "$fresh"

# abi_differs KEPT_DIR FRESH_DIR: 0 when the two descriptions differ.
abi_differs() {
  local kept="$1" now="$2" differs=1
  if ! diff -u "$kept/exported_symbols.txt" "$now/exported_symbols.txt"; then
    echo "abi: the exported symbols differ from $kept/exported_symbols.txt"
    differs=0
  fi
  if ! abidiff --suppressions "$root/abi/suppressions.abignore" \
      "$kept/ombrix_kel_adaptor.abi" "$now/ombrix_kel_adaptor.abi"; then
    echo "abi: the public headers' ABI differs from $kept/ombrix_kel_adaptor.abi"
    differs=0
  fi
  return "$differs"
}

# mutate CASE DIR: makes DIR a copy of abi/ with one change. Names only, no
# type ids, so the cases survive a regeneration of abi/.
mutate() {
  local case="$1" dir="$2"
  mkdir -p "$dir"
  cp "$root/abi/exported_symbols.txt" "$root/abi/ombrix_kel_adaptor.abi" "$dir/"
  python3 - "$case" "$dir" <<'EOF'
import re, sys
case, folder = sys.argv[1], sys.argv[2]
path = folder + "/ombrix_kel_adaptor.abi"
text = open(path).read()

def edit(pattern, repl, flags=0):
    global text
    text, count = re.subn(pattern, repl, text, flags=flags)
    if count == 0:
        sys.exit("abi self-test: pattern of case %s not found: %s" % (case, pattern))

if case == "glibc-private-field":
    # Rename and move a private field of pthread_cond_t's insides, keeping its size.
    edit(r"(<class-decl name='__pthread_cond_s'.*?layout-offset-in-bits=')(\d+)('>\s*<var-decl name=')(__wrefs)'",
         lambda m: m.group(1) + str(int(m.group(2)) + 8) + m.group(3) + "__wrefs_moved'", re.S)
elif case == "public-field":
    # WaitableBase's last flag moves by one byte.
    edit(r"layout-offset-in-bits='(\d+)'>(\s*<var-decl name='condition_ready')",
         lambda m: "layout-offset-in-bits='%d'>%s" % (int(m.group(1)) + 8, m.group(2)))
elif case == "virtual-order":
    # WaitableBase::lock and WaitableBase::unlock swap their vtable slots.
    slots = {}
    for name in ("4lockEv", "6unlockEv"):
        found = re.search(r"vtable-offset='(\d+)'>\s*<function-decl name='\w+' mangled-name='_ZN9vx_loc_fw12WaitableBase" + name, text)
        if not found:
            sys.exit("abi self-test: no vtable slot for WaitableBase " + name)
        slots[name] = found.group(1)
    for name, other in (("4lockEv", "6unlockEv"), ("6unlockEv", "4lockEv")):
        edit(r"vtable-offset='\d+'>(\s*<function-decl name='\w+' mangled-name='_ZN9vx_loc_fw12WaitableBase" + name + ")",
             lambda m: "vtable-offset='%s'>%s" % (slots[other], m.group(1)))
elif case == "exported-symbol":
    # The kept description names a symbol the library no longer has.
    symbols = folder + "/exported_symbols.txt"
    lines = open(symbols).read().splitlines()
    lines = ["vx_loc_fw::log_set_global_tag_renamed(char const*)" if l.startswith("vx_loc_fw::log_set_global_tag(") else l
             for l in lines]
    open(symbols, "w").write("\n".join(sorted(lines)) + "\n")
    edit(r"elf-symbol name='_ZN9vx_loc_fw18log_set_global_tagEPKc'", "elf-symbol name='_ZN9vx_loc_fw26log_set_global_tag_renamedEPKc'")
else:
    sys.exit("abi self-test: unknown case " + case)
open(path, "w").write(text)
EOF
}

passed=0
failed=0
# expect CASE pass|fail: the check on a mutated copy gives the expected verdict.
expect() {
  local case="$1" want="$2" got
  mutate "$case" "$scratch/$case"
  if abi_differs "$scratch/$case" "$fresh" >"$scratch/$case.log" 2>&1; then got=fail; else got=pass; fi
  if [ "$got" = "$want" ]; then
    echo "abi self-test: $case: check says $got, as it must"
    record_result passed "abi: self-test $case"
    passed=$((passed + 1))
  else
    echo "abi self-test: $case: check says $got where it must $want:"
    cat "$scratch/$case.log"
    record_result failed "abi: self-test $case" "the check says $got where it must $want"
    failed=$((failed + 1))
  fi
}

expect glibc-private-field pass
expect public-field fail
expect virtual-order fail
expect exported-symbol fail

if abi_differs "$root/abi" "$fresh"; then
  echo "abi: if this change of the exported interface is intended, run scripts/update-abi.sh" \
       "and commit abi/ with it"
  record_result failed "abi: exported interface" "differs from abi/"
  failed=$((failed + 1))
else
  echo "abi: exported interface unchanged"
  record_result passed "abi: exported interface"
  passed=$((passed + 1))
fi

total=$((passed + failed))
echo "$((passed * 100 / total))% tests passed, $failed tests failed out of $total"
[ "$failed" -eq 0 ]
