#!/usr/bin/env bash
# Builds the 32-bit tree's module, the test service and the benchmark, then
# times the plugin's listings beside the serial floor of the same service
# manager calls, under Wine in that tree's prefix: the local root with that
# many services and with 3,000, and a remote computer simulated by a delay of
# 1 ms on every service manager call; then times a keystroke in the host
# program with the plugin's keyboard hook and without, and the capture of an
# application's output through runwrap (tools/capturebench).
#   scripts/bench.sh [services [rounds]]    defaults: 300 services, 5 rounds
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
tree="$root/build/i686"
if [ ! -f "$tree/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
          -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$tree" -j "$(nproc 2>/dev/null || echo 2)" --target corvel_module testsvc bench
source "$root/scripts/wine-env.sh"
corvel_prefix "$tree"
corvel_display_up
trap corvel_display_down EXIT
# A server already running for this prefix (a test run) is left alone.
started=0
if wineserver -p 2>/dev/null; then started=1; fi
wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
status=0
# The listing at scale and on hostile networks comes in the same run of
# bench.exe, after the figures above: the remote folder with every share
# open waiting 2 s (then failing) beside it with shares refused at once, the
# private bytes a listing holds per service, and the local root with 10,000
# services (registered on 8 threads, about a minute under Wine, and deleted
# at the end).
wine "$tree/bin/bench.exe" "$@" </dev/null || status=$?

# The keystroke benchmark: a key the plugin does not take, typed into the
# host program with the plugin's hook and without. It needs a display: its
# own Xvfb when there is none, up before Wine's own processes start.
cmake --build "$tree" -j "$(nproc 2>/dev/null || echo 2)" --target corvel_module keybench
wine "$tree/bin/keybench.exe" </dev/null || status=$?

# The capture benchmark: 64 MiB of standard output through runwrap into a
# log, without rotation beside the same bytes written to a file directly,
# with rotation beside a bare pipe; medians of 5 rounds. Both again with a
# health check every second (the application answering on a loopback port).
cmake --build "$tree" -j "$(nproc 2>/dev/null || echo 2)" --target runwrap testapp capturebench
wine "$tree/bin/capturebench.exe" </dev/null || status=$?

# The live panel benchmark: a service's change until the host is asked to
# reread, beside a bare notification waiter on the same change, and the CPU
# of the host process while the listed services are watched and nothing
# changes for 10 s. It needs the display too.
cmake --build "$tree" -j "$(nproc 2>/dev/null || echo 2)" --target corvel_module testsvc livebench
wine "$tree/bin/livebench.exe" "${1:-300}" </dev/null || status=$?
# The fleet benchmark: the folder of every computer's services over 20
# simulated computers beside one of them, with a computer that never answers
# beside without it, and the local root beside its parallel floor. The
# simulated computers answer at the module's imports from one snapshot of
# this computer's service manager, each call after 1 ms.
cmake --build "$tree" -j "$(nproc 2>/dev/null || echo 2)" --target corvel_module testsvc fleetbench
wine "$tree/bin/fleetbench.exe" "${1:-300}" </dev/null || status=$?
if [ "$started" = 1 ]; then wineserver -k 2>/dev/null || true; fi
exit $status
