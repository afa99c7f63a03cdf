#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian 12 machine
# (only what is missing), then configures and builds.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(cmake g++ make pkg-config ccache qt6-base-dev qt6-serialport-dev libgtest-dev libgmock-dev
          libicu-dev libsqlite3-dev sqlite3 xvfb xauth fonts-wqy-microhei qt6-translations-l10n mdbtools
          nodejs npm libqt6sql6-psql libpq-dev postgresql
          default-jdk-headless libcommons-lang3-java libcommons-logging-java)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# A node from elsewhere (not Debian's package) is fine too.
if command -v node >/dev/null && command -v npm >/dev/null; then
  tmp=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || tmp+=("$p"); done
  missing=("${tmp[@]+"${tmp[@]}"}")
fi
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The second oracle for Jet files, installed locally.
if [ ! -d "$root/tests/oracle/node_modules/mdb-reader" ]; then
  (cd "$root/tests/oracle" && npm ci --no-audit --no-fund --loglevel=error)
fi

"$root/scripts/build.sh"
