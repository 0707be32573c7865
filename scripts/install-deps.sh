#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need.
# Only what is missing is installed; run as root or with sudo available.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-serialport-dev qt6-pdf-dev qt6-charts-dev libqt6opengl6-dev libqt6sql6-sqlite libgl-dev
  qtkeychain-qt6-dev libsqlite3-dev sqlite3
  libqt6sql6-psql postgresql-15
  gammu
  libsodium-dev
  pxlib-dev
  clang libclang-rt-14-dev
  fonts-dejavu-core
  # the configuration sheet's tests: the PDF's text and an HTML parser
  poppler-utils python3-html5lib
  # the Debian package and its checks (scripts/package.sh)
  dpkg-dev file help2man lintian appstream
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
