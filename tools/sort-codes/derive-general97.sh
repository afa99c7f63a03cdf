#!/usr/bin/env bash
# Derives the sort codes of the General 97 order (Jet 3, sort order 1033)
# from the keys Access 97 wrote in the reference files, into
# src/codedb/jet/General97SortCodes.inc.
#   tools/sort-codes/derive-general97.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
fixtures="${CODEWRITER_FIXTURES_DIR:-$root/../shared/fixtures}"
"$root/scripts/build.sh" --target derive-general97-codes
tool="${CODEWRITER_BUILD_DIR:-$root/build}/tools/sort-codes/derive-general97-codes"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
"$tool" "$fixtures/index-codes/testIndexCodesV1997.mdb" "$fixtures/indexTestV1997.mdb" \
  "$fixtures/compIndexTestV1997.mdb" > "$out"
cp "$out" "$root/src/codedb/jet/General97SortCodes.inc"
echo "wrote src/codedb/jet/General97SortCodes.inc"
