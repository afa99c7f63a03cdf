#!/usr/bin/env bash
# Builds the Debian package: installs what packaging needs (dpkg-dev for the
# dependency list), builds the installed programs and the starter library,
# then runs cpack. The .deb lands in build/package/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CODEWRITER_BUILD_DIR:-$root/build}"

if ! dpkg-query -W -f='${Status}' dpkg-dev 2>/dev/null | grep -q "install ok installed"; then
  echo "Installing: dpkg-dev"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends dpkg-dev
fi

CODEWRITER_BUILD_DIR="$build" "$root/scripts/build.sh" \
  --target codewriter codewriter-db codewriter-cli starter_library
rm -f "$build"/package/codewriter_*.deb
(cd "$build" && cpack -G DEB)
ls "$build"/package/codewriter_*.deb
