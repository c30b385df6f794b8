#!/usr/bin/env bash
# Installs what is missing, builds the bench's picture program and makes the README's pictures
# in docs/screenshots/ (or the folder given): the bench on the demonstration line, driven on
# the offscreen platform as a technician drives it, each window written as a PNG picture. No
# display is needed; it takes about 40 s.
# RX_JOBS sets the number of parallel compile jobs (default: all processors).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "${RX_JOBS:-$(nproc)}" --target rxscreenshots
export QT_QPA_PLATFORM=offscreen
exec "$root/build/bench/rxscreenshots" --out "${1:-$root/docs/screenshots}"
