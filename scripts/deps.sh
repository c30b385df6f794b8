#!/usr/bin/env bash
# Installs the Debian packages the bench needs to build, run and test, if any are missing,
# and the packages named as arguments (what packaging or fuzzing needs besides).
# Uses sudo when not run as root.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-serialport-dev fonts-noto-cjk fonts-wqy-microhei
          poppler-utils libqt6sql6-sqlite libqt6sql6-psql postgresql clang-format-14 libqcustomplot-dev
          qt6-charts-dev libqt6opengl6-dev libboost-dev qt6-translations-l10n mbpoll "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
