#!/usr/bin/env bash
# Builds everything and runs the whole suite under Wine and Xvfb.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
source "$root/scripts/wine-env.sh"

# Xvfb on a free display, stopped by its process id when done.
display=""
for n in $(seq 91 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "no free X display" >&2; exit 1; }
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"

status=0
servers=()
cleanup() {
    for prefix in "${servers[@]}"; do WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; done
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

for i in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

# One test at a time: every test program of a tree shares one service
# manager, one registry and one desktop, and Wine's service manager stalls
# when many test services start at once.
jobs="${CORVEL_TEST_JOBS:-1}"
for arch in i686 x86_64; do
    tree="$root/build/$arch"
    corvel_prefix "$tree"
    servers+=("$WINEPREFIX")
    # A persistent server saves its start in every test process.
    corvel_wine_up
    echo "== tests: $arch"
    (cd "$tree" && ctest --output-on-failure -j "$jobs" --timeout 300) || status=1
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
done
exit $status
