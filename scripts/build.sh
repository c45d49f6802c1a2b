#!/usr/bin/env bash
# Builds both modules (32- and 64-bit trees under build/) and the package.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"

for arch in i686 x86_64; do
    tree="$root/build/$arch"
    if [ ! -f "$tree/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
              -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
    cmake --build "$tree" -j "$jobs" "$@"
done

bash "$root/scripts/package.sh"
