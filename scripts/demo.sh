#!/usr/bin/env bash
# Installs what is missing, builds the bench and starts it on the virtual module line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target rxbench rxsim
exec "$root/build/src/rxbench" --demo "$@"
