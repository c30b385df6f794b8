#!/usr/bin/env bash
# Installs what is missing, makes a release build of rxbench and rxsim in build-package/ and
# packs them with the desktop entry, the icon and the documentation into a .deb, whose path
# it prints last. Install it with: sudo apt install ./build-package/rxbench_<version>_<arch>.deb
# RX_JOBS sets the number of parallel compile jobs (default: all processors).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" dpkg-dev file
build=$root/build-package
# Only the two programs are built: packing does not wait for the tests.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRX_WERROR=ON >/dev/null
cmake --build "$build" -j "${RX_JOBS:-$(nproc)}" --target rxbench rxsim
rm -f "$build"/rxbench_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/rxbench_*.deb
