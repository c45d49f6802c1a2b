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
usage() {
    sed -n '2,9p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
    exit 2
}
[ $# -ge 1 ] && [ -n "$1" ] && [ "${1#-}" = "$1" ] || usage
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
name="$1"; shift
arch="${CORVEL_ARCH:-i686}"
tree="$root/build-dev/$name/$arch"
# The display this developer's Xvfb runs on and its process id, so that
# --stop ends that server and nobody else's.
state="$root/build-dev/$name/xvfb"
source "$root/scripts/wine-env.sh"

xvfb_alive() {
    [ -f "$state" ] || return 1
    local pid display
    read -r pid display <"$state" || return 1
    kill -0 "$pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$display" ] &&
        grep -qa Xvfb "/proc/$pid/cmdline" 2>/dev/null
}

if [ "${1:-}" = "--stop" ]; then
    WINEPREFIX="$tree/wineprefix" wineserver -k 2>/dev/null || true
    if xvfb_alive; then
        read -r pid _ <"$state"
        kill "$pid" 2>/dev/null || true
    fi
    rm -f "$state"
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

if ! xvfb_alive; then
    mkdir -p "$(dirname "$state")"
    corvel_start_xvfb
    echo "$corvel_xvfb_pid $corvel_xvfb_display" >"$state"
fi
read -r _ display <"$state"
export DISPLAY=":$display"
corvel_prefix "$tree"
corvel_wine_up
cd "$tree" && ctest --output-on-failure "$@"
