#!/usr/bin/env bash
# Lays out every C++ source under src/, tests/, bench/ and fuzz/ as .clang-format says, with
# clang-format-14 from Debian. With --check it changes nothing and fails, naming the files,
# when a source is laid out otherwise.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t sources < <(find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
if [ "${1:-}" = "--check" ]; then
  clang-format-14 --dry-run --Werror "${sources[@]}"
else
  clang-format-14 -i "${sources[@]}"
fi
