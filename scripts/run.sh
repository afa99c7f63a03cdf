#!/usr/bin/env bash
# Sets up what is missing, builds, and starts CodeWriter in a folder that
# holds the starter code library. Extra arguments go to the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CODEWRITER_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
work="${CODEWRITER_WORKDIR:-$root/run}"
mkdir -p "$work"
# The user's own copy: never overwrite one that exists (it may hold their edits).
[ -f "$work/data.mdb" ] || cp "$build/data/starter/data.mdb" "$work/data.mdb"
cd "$work"
echo "代码库：$work/data.mdb"
if [ -x "$build/src/app/codewriter" ]; then
  exec "$build/src/app/codewriter" "$@"
fi
# Until the main window exists, show the library with the command-line tool.
exec "$build/tools/codewriter-db/codewriter-db" list data.mdb
