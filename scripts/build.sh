#!/usr/bin/env bash
# Configures (once) and builds. Serialised with a lock: the machine has two
# cores and parallel builds of one tree step on each other.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CODEWRITER_BUILD_DIR:-$root/build}"
exec 9>"/tmp/codewriter-build.lock"
flock 9
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j"$(nproc)" "$@"
