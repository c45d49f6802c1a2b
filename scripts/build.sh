#!/usr/bin/env bash
# Builds both modules (32- and 64-bit trees under build/) and the package,
# with every test program and tool:
#   scripts/build.sh
# or only what scripts/run.sh runs (the modules, the wrapper, the package and
# the lister, and with --window the host program):
#   scripts/build.sh --run [--window]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"
only_run=0
window=0
if [ "${1:-}" = "--run" ]; then
    only_run=1; shift
    if [ "${1:-}" = "--window" ]; then window=1; shift; fi
fi

for arch in i686 x86_64; do
    tree="$root/build/$arch"
    if [ ! -f "$tree/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
              -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
    targets=()
    if [ "$only_run" = 1 ]; then
        # Each tree gives the package its module and its wrapper
        # (runwrap.exe, runwrap64.exe); the lister and the host run from the
        # 32-bit one.
        targets=(--target corvel_module --target runwrap)
        if [ "$arch" = i686 ]; then
            targets+=(--target lister)
            if [ "$window" = 1 ]; then targets+=(--target corvelhost); fi
        fi
    fi
    cmake --build "$tree" -j "$jobs" "${targets[@]}" "$@"
done

bash "$root/scripts/package.sh"
