#!/usr/bin/env bash
# Builds both modules and the package (and only what it runs: no test
# program), then lists a folder of the plugin the way the file manager shows
# it (the root, the local services, by default).
#   scripts/run.sh ['\'|'\COMPUTER']
# With --window it shows the plugin in the host program's two panels instead:
# on the user's display when there is one (close the window to end), else
# under a display of its own, saving a picture of the window in the build
# tree and printing the picture's path.
#   scripts/run.sh --window ['\'|'\COMPUTER']
# --add COMPUTER (before the folder, repeatable) first adds a computer to the
# plugin's list, as the command "add COMPUTER" in the panel does; it is kept
# in the module's settings, so its folder lists from then on:
#   scripts/run.sh --add SERVER1 '\SERVER1'
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
window=0
adds=()
while [ $# -gt 0 ]; do
    case "$1" in
        --window) window=1; shift ;;
        --add) [ $# -ge 2 ] || { echo "usage: scripts/run.sh [--window] [--add COMPUTER]... [folder]" >&2; exit 2; }
               adds+=(--add "$2"); shift 2 ;;
        *) break ;;
    esac
done
bash "$root/scripts/setup.sh"
if [ "$window" = 1 ]; then
    bash "$root/scripts/build.sh" --run --window
else
    bash "$root/scripts/build.sh" --run
fi
source "$root/scripts/wine-env.sh"
tree="$root/build/i686"
folder="${1:-\\}"

finish() {
    wineserver -k 2>/dev/null || true
    corvel_display_down
}
trap finish EXIT

# The lister says why a listing failed; a computer folder lists once the
# computer is in the plugin's list.
hint() {
    case "$folder" in
        '\'|'') ;;
        *) echo "run.sh: a computer's folder lists once it is added: bash scripts/run.sh --add NAME '\\NAME'" >&2 ;;
    esac
}

if [ "$window" = 0 ]; then
    corvel_prefix "$tree"
    corvel_wine_up
    wine "$tree/bin/lister.exe" "${adds[@]}" "$folder" </dev/null || { status=$?; hint; exit "$status"; }
    exit 0
fi

# Without the user's display the window is shown on one of our own and a
# picture of it is saved.
shot=""
if [ -z "${DISPLAY:-}" ]; then
    shot="$tree/corvelhost-window.png"
    rm -f "$shot"
fi
corvel_display_up
corvel_prefix "$tree"
corvel_wine_up
if [ "${#adds[@]}" -gt 0 ]; then
    wine "$tree/bin/lister.exe" "${adds[@]}" '\' </dev/null >/dev/null || exit $?
fi
module="$(winepath -w "$tree/bin/Corvel.wfx" 2>/dev/null)"
cd "$tree/bin"
if [ -z "$shot" ]; then
    wine corvelhost.exe "$module" "$folder" </dev/null
else
    wine corvelhost.exe --screenshot "$(winepath -w "$shot" 2>/dev/null)" "$module" "$folder" </dev/null >/dev/null
    [ -s "$shot" ] || { echo "no picture was saved" >&2; exit 1; }
    echo "$shot"
fi
