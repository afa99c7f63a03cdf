#!/usr/bin/env bash
# Measures the sort codes of the General legacy order (Jet 4, sort order
# 1033 version 0): the index oracle writes a library with one row per
# character and an index on the model, and the codes are read back from the
# index pages into src/codedb/jet/GeneralLegacySortCodes.inc.
#   tools/sort-codes/measure.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
oracle="${CODEWRITER_INDEX_ORACLE:-$root/../shared/oracles/jackcess/run.sh}"
"$root/scripts/build.sh" --target measure-sort-codes
tool="${CODEWRITER_BUILD_DIR:-$root/build}/tools/sort-codes/measure-sort-codes"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" rows > "$work/rows.tsv"
"$oracle" make "$work/codes.mdb" V2000 modelidx "$work/rows.tsv"
"$tool" table "$work/codes.mdb" > "$root/src/codedb/jet/GeneralLegacySortCodes.inc"
echo "wrote src/codedb/jet/GeneralLegacySortCodes.inc"
