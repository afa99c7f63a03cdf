#!/usr/bin/env bash
# Configures (once) and builds. Serialised with a lock: the machine has two
# cores and parallel builds of one tree step on each other.
#   scripts/build.sh [--target T ...]   (no arguments: everything, tests too)
# CODEWRITER_BUILD_TARGETS (space-separated) stands in for absent arguments,
# so scripts that reach this through setup.sh build only what they need.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CODEWRITER_BUILD_DIR:-$root/build}"
exec 9>"/tmp/codewriter-build.lock"
flock 9
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
if [ "$#" -eq 0 ] && [ -n "${CODEWRITER_BUILD_TARGETS:-}" ]; then
  read -r -a targets <<<"$CODEWRITER_BUILD_TARGETS"
  set -- --target "${targets[@]}"
fi
cmake --build "$build" -j"$(nproc)" "$@"
