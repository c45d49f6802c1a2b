#!/usr/bin/env bash
# Builds both modules and the package, then lists a folder of the plugin the
# way the file manager shows it (the root, the local services, by default).
#   scripts/run.sh ['\'|'\COMPUTER']
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
source "$root/scripts/wine-env.sh"
tree="$root/build/i686"
corvel_prefix "$tree"
corvel_wine_up
status=0
wine "$tree/bin/lister.exe" "${1:-\\}" </dev/null || status=$?
wineserver -k 2>/dev/null || true
exit $status
