#!/usr/bin/env bash
# Fails when the exported interface of the host library differs from the one
# kept in abi/: the list of exported symbols, and abidiff's comparison of the
# types and functions declared in the public headers.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

fresh="$(mktemp -d)"
trap 'rm -rf "$fresh"' EXIT
bash "$root/scripts/update-abi.sh" --out "$fresh"

failed=0
if ! diff -u "$root/abi/exported_symbols.txt" "$fresh/exported_symbols.txt"; then
  echo "abi: the exported symbols differ from abi/exported_symbols.txt" >&2
  failed=1
fi
if ! abidiff "$root/abi/ombrix_kel_adaptor.abi" "$fresh/ombrix_kel_adaptor.abi"; then
  echo "abi: the public headers' ABI differs from abi/ombrix_kel_adaptor.abi" >&2
  failed=1
fi
if [ "$failed" -ne 0 ]; then
  echo "abi: if this change of the exported interface is intended, run scripts/update-abi.sh" \
       "and commit abi/ with it" >&2
  exit 1
fi
echo "abi: exported interface unchanged"
