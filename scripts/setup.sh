#!/usr/bin/env bash
# Installs every Debian package the build, the client and the tests need.
# Idempotent; prints nothing when everything is already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6opengl6-dev
  qt6-webengine-dev qt6-webengine-dev-tools libqt6webenginecore6-bin
  qt6-webchannel-dev qt6-httpserver-dev qt6-websockets-dev
  qt6-l10n-tools qt6-tools-dev-tools
  libgl-dev libglx-dev libxkbcommon-dev
  libcurl4-openssl-dev zlib1g-dev libssl-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libcrypto++-dev clang libclang-rt-14-dev
  libjs-leaflet geographiclib-tools python3-pyftpdlib sqlite3
  python3-lxml python3-gpxpy libxml2-utils
  libxlsxwriter-dev python3-openpyxl vsftpd
  xvfb xauth x11-utils imagemagick desktop-file-utils libxcb1-dev
  fonts-dejavu-core fonts-dejavu-extra
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
