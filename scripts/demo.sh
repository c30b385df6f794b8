#!/usr/bin/env bash
# Installs what is missing, builds the bench and starts it on the virtual module line.
# RX_JOBS sets the number of parallel compile jobs (default: all processors).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "${RX_JOBS:-$(nproc)}" --target rxbench rxsim
exec "$root/build/src/rxbench" --demo "$@"
