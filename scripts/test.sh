#!/usr/bin/env bash
# Builds everything and runs the whole suite under Wine and Xvfb.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
source "$root/scripts/wine-env.sh"

# Xvfb on a free display, stopped by its process id when done.
corvel_start_xvfb
xvfb_pid=$corvel_xvfb_pid
export DISPLAY=":$corvel_xvfb_display"

status=0
servers=()
cleanup() {
    for prefix in "${servers[@]}"; do WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; done
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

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
