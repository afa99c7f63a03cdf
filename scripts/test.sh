#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test. Non-zero on any failure.
#
#   scripts/test.sh              build/ as usual
#   scripts/test.sh --sanitize   build-sanitize/ with AddressSanitizer and
#                                UndefinedBehaviorSanitizer; the first report
#                                stops the program and fails its test
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

sanitize=0
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=1 ;;
    *) echo "usage: scripts/test.sh [--sanitize]" >&2; exit 2 ;;
  esac
done

if [ "$sanitize" = 1 ]; then
  export CODEWRITER_BUILD_DIR="${CODEWRITER_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
  flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
  # CMake takes these from the environment when it first configures a tree;
  # a tree configured without them is configured again.
  if [ -f "$CODEWRITER_BUILD_DIR/CMakeCache.txt" ] &&
     ! grep -q -- "-fsanitize=address,undefined" "$CODEWRITER_BUILD_DIR/CMakeCache.txt"; then
    rm "$CODEWRITER_BUILD_DIR/CMakeCache.txt"
  fi
  export CFLAGS="$flags" CXXFLAGS="$flags" LDFLAGS="-fsanitize=address,undefined"
  # Child processes (the tools, the emulator, the writer loops) inherit these.
  export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:print_summary=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
  export LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
fi

"$root/scripts/setup.sh"
# The package test installs the .deb; built here, its absence is a failure.
if [ "$sanitize" = 0 ]; then
  "$root/scripts/package.sh"
  export CODEWRITER_PACKAGE_BUILT=1
fi
build="${CODEWRITER_BUILD_DIR:-$root/build}"
# The team-library tests need a PostgreSQL server: a throwaway one unless
# one is given, stopped however the tests end.
if [ -z "${CODEWRITER_TEST_PG_URL:-}" ]; then
  export CODEWRITER_TEST_PG_STATE="$build/test-postgres"
  trap '"$root/scripts/test-postgres.sh" stop' EXIT
  "$root/scripts/test-postgres.sh" start
  # shellcheck disable=SC1091
  . "$CODEWRITER_TEST_PG_STATE/env"
fi
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2
