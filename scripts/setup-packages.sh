#!/usr/bin/env bash
# Installs, through apt-get, whatever the build, the tests and the demo need
# and is not on this machine yet. Safe to run again: it does nothing when
# every package is present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-mysql libgl-dev
  mariadb-server mariadb-client galera-4 rsync iproute2 openssl
  fonts-dejavu-core fonts-liberation2 fonts-wine qt6-translations-l10n locales
  dpkg-dev fakeroot file lintian
  python3 xauth xvfb
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
