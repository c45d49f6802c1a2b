#!/usr/bin/env bash
# A developer's own build tree, prefix, X display and server, left running
# between calls so that tests rerun quickly; several developers never share one.
#   scripts/dev-test.sh NAME [ctest arguments...]   build and run tests
#   scripts/dev-test.sh NAME --build-only [targets]  build only
#   scripts/dev-test.sh NAME --stop                  stop its server and display
# CORVEL_TARGETS="a b" builds only those targets (and what they need) before
# the tests, so that someone else's unfinished file elsewhere does not stop you.
# CORVEL_ARCH=x86_64 uses the 64-bit tree.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
name="$1"; shift
arch="${CORVEL_ARCH:-i686}"
tree="$root/build-dev/$name/$arch"
source "$root/scripts/wine-env.sh"
display=$(( 200 + $(printf '%s' "$name" | cksum | cut -d' ' -f1) % 300 ))

if [ "${1:-}" = "--stop" ]; then
    WINEPREFIX="$tree/wineprefix" wineserver -k 2>/dev/null || true
    pkill -f "Xvfb :$display " 2>/dev/null || true
    exit 0
fi

if [ ! -f "$tree/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
if [ "${1:-}" = "--build-only" ]; then
    shift
    targets=(); for t in "$@"; do targets+=(--target "$t"); done
    cmake --build "$tree" -j 8 "${targets[@]}"
    exit 0
fi
targets=(); for t in ${CORVEL_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$tree" -j 8 "${targets[@]}"

if [ ! -e "/tmp/.X11-unix/X$display" ]; then
    setsid Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    for i in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
fi
export DISPLAY=":$display"
corvel_prefix "$tree"
corvel_wine_up
cd "$tree" && ctest --output-on-failure "$@"
