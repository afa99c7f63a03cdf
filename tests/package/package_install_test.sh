#!/usr/bin/env bash
# Unpacks the .deb that scripts/package.sh built into a scratch root and
# checks what it installs: the programs, the desktop entry and its icon, the
# starter library, the dependencies on Debian's Qt packages (Qt's Chinese
# texts among them), and the launcher
# (first start copies the starter library, a later one never overwrites it).
#   package_install_test.sh BUILD_DIR VERSION
# Exits 77 (skipped) when no package was built, unless scripts/test.sh built
# one under CI=true: then its absence is a failure.
set -euo pipefail
build="$1"
version="$2"

shopt -s nullglob
debs=("$build"/package/codewriter_*.deb)
if [ "${#debs[@]}" -ne 1 ]; then
  if [ "${CI:-}" = true ] && [ "${CODEWRITER_PACKAGE_BUILT:-}" = 1 ]; then
    echo "FAIL: scripts/test.sh built the package, but $build/package holds ${#debs[@]} of them"
    exit 1
  fi
  echo "SKIPPED: expected one package in $build/package (found ${#debs[@]}); run scripts/package.sh first"
  exit 77
fi
deb="${debs[0]}"
if [ "$build/src/app/codewriter" -nt "$deb" ]; then
  echo "note: $deb is older than the program in the build; scripts/package.sh builds it again"
fi

fail() { echo "FAIL: $*"; exit 1; }
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 libqt6sql6-psql libpq5 \
           qt6-translations-l10n; do
  grep -q "$lib" <<<"$depends" || fail "the package does not depend on $lib"
done

root="$scratch/root"
dpkg -x "$deb" "$root"
for program in codewriter codewriter-db codewriter-cli codewriter-launch; do
  [ -x "$root/usr/bin/$program" ] || fail "usr/bin/$program is missing or not executable"
done
starter="$root/usr/share/codewriter/data.mdb"
[ -f "$starter" ] || fail "the starter library is missing"

entry="$root/usr/share/applications/codewriter.desktop"
[ -f "$entry" ] || fail "the desktop entry is missing"
for line in "Name=CodeWriter" "Name[zh_CN]=写码程序" "Exec=codewriter-launch" "Icon=codewriter" "Type=Application"; do
  grep -qxF "$line" "$entry" || fail "the desktop entry lacks '$line'"
done
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry"; fi
icons=("$root"/usr/share/icons/hicolor/*/apps/codewriter.png)
[ "${#icons[@]}" -ge 1 ] || fail "the icon is missing"

[ "$("$root/usr/bin/codewriter-cli" --version)" = "codewriter-cli $version" ] || fail "codewriter-cli --version"
records="$("$root/usr/bin/codewriter-db" list "$starter" | wc -l)"
[ "$records" -gt 0 ] || fail "the starter library lists no records"
echo "starter library: $records records"

# The launcher from a folder without data.mdb: the program must start in
# ~/CodeWriter (elsewhere it would stop at the missing-library message).
export HOME="$scratch/home" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$scratch/elsewhere"
cd "$scratch/elsewhere"
timeout 120 "$root/usr/bin/codewriter-launch" --exit-after-first-paint || fail "the first start did not come up"
cmp "$starter" "$HOME/CodeWriter/data.mdb" || fail "the first start did not copy the starter library"
[ ! -e "$HOME/CodeWriter/.data.mdb.part" ] || fail "a partial copy was left"

# A library of the user's own is never replaced.
rm "$HOME/CodeWriter/data.mdb"
"$root/usr/bin/codewriter-db" create "$HOME/CodeWriter/data.mdb" >/dev/null
"$root/usr/bin/codewriter-db" add "$HOME/CodeWriter/data.mdb" "Own model" 9600 无 AA BB CC DD >/dev/null
cp "$HOME/CodeWriter/data.mdb" "$scratch/own.mdb"
timeout 120 "$root/usr/bin/codewriter-launch" --exit-after-first-paint || fail "the second start did not come up"
cmp "$scratch/own.mdb" "$HOME/CodeWriter/data.mdb" || fail "the launcher replaced the user's library"
echo "package OK: $deb"
