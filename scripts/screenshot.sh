#!/usr/bin/env bash
# Takes a picture of the main window on the starter library under Xvfb and
# writes it to docs/screenshot.png (or the path given).
#   scripts/screenshot.sh [OUT.png]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CODEWRITER_BUILD_DIR:-$root/build}"
out="$(realpath -m "${1:-$root/docs/screenshot.png}")"
"$root/scripts/build.sh" --target codewriter screengrab starter_library >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$build/data/starter/data.mdb" "$work/data.mdb"
mkdir -p "$(dirname "$out")"

cat >"$work/take.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
build="$1" out="$2"
"$build/src/app/codewriter" &
program=$!
sleep "${CODEWRITER_SCREENSHOT_DELAY:-3}"
status=0
"$build/tools/screengrab/screengrab" "$out" || status=$?
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true
exit "$status"
INNER
chmod +x "$work/take.sh"

cd "$work"
env -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work" \
  xvfb-run -a -s "-screen 0 1024x900x24" "$work/take.sh" "$build" "$out"
echo "$out"
