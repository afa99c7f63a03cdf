#!/usr/bin/env bash
# Sets up what is missing, builds, and starts CodeWriter in a folder that
# holds the starter code library. Extra arguments go to the program.
#
# Without hardware: a controller emulator runs on a pseudo-terminal for as
# long as the window is open, offered to the window as an extra port.
# CODEWRITER_EMULATOR=0 leaves it out (a real adapter is listed anyway).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CODEWRITER_BUILD_DIR:-$root/build}"
# Only what this script starts or copies: the first start does not wait for
# the test suite (scripts/test.sh builds everything).
CODEWRITER_BUILD_TARGETS="codewriter controller-emulator codewriter-db codewriter-cli starter_library" \
  "$root/scripts/setup.sh"
work="${CODEWRITER_WORKDIR:-$root/run}"
mkdir -p "$work"
# The user's own copy: never overwrite one that exists (it may hold their edits).
[ -f "$work/data.mdb" ] || cp "$build/data/starter/data.mdb" "$work/data.mdb"
cd "$work"
echo "代码库：$work/data.mdb"

app="$build/src/app/codewriter"
emulator="$build/tools/controller-emulator/controller-emulator"
if [ ! -x "$app" ]; then
  # Until the main window exists, show the library with the command-line tool.
  exec "$build/tools/codewriter-db/codewriter-db" list data.mdb
fi
if [ "${CODEWRITER_EMULATOR:-1}" = 0 ] || [ ! -x "$emulator" ]; then
  exec "$app" "$@"
fi

# The emulator prints its pseudo-terminal's path on its first line; a file
# keeps that line without a pipe, so $! is the emulator itself.
# CODEWRITER_EMULATOR_OPTIONS, e.g. "--type L600" or "--silent", go to it.
read -r -a emulator_options <<<"${CODEWRITER_EMULATOR_OPTIONS:-}"
first_line="$(mktemp)"
"$emulator" --log "$work/emulator.jsonl" "${emulator_options[@]+"${emulator_options[@]}"}" >"$first_line" &
emulator_pid=$!
stop_emulator() {
  kill "$emulator_pid" 2>/dev/null || true
  wait "$emulator_pid" 2>/dev/null || true
  rm -f "$first_line"
}
trap stop_emulator EXIT
trap 'exit 130' INT TERM

pty=""
for _ in $(seq 50); do
  pty="$(head -n 1 "$first_line")"
  [ -n "$pty" ] && break
  kill -0 "$emulator_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$pty" ]; then
  echo "控制器模拟器没有启动，只用本机串口。" >&2
  "$app" "$@"
  exit
fi
echo "控制器模拟器：$pty（日志 $work/emulator.jsonl）"
# First in the list and named for what it is, so "写码" right after start
# goes to the emulator, not to a port of this machine.
export CODEWRITER_EXTRA_PORTS="$pty=控制器模拟器${CODEWRITER_EXTRA_PORTS:+:$CODEWRITER_EXTRA_PORTS}"
# Not exec: the emulator is stopped when the window closes.
status=0
"$app" "$@" || status=$?
exit "$status"
