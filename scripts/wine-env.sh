# Sourced by the scripts: one Wine prefix per build tree, created once, with
# the settings the test bed needs. Usage: corvel_prefix <build tree>
corvel_prefix() {
    export WINEPREFIX="$1/wineprefix"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    if [ ! -f "$WINEPREFIX/.corvel-ready" ]; then
        rm -rf "$WINEPREFIX"
        mkdir -p "$WINEPREFIX"
        wineboot -i >/dev/null 2>&1 || true
        wineserver -w
        # Without a window manager every hide or destroy of a top-level
        # window otherwise waits two seconds.
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
        wineserver -w
        touch "$WINEPREFIX/.corvel-ready"
    fi
}

# Starts the prefix's server and its system processes (service manager,
# desktop) detached from our output: otherwise the first program run through a
# pipe hands that pipe to them and the reader waits for them to exit.
corvel_wine_up() {
    # -p answers 2 when the server already runs; either way it is up.
    wineserver -p </dev/null >/dev/null 2>&1 || true
    wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
}

# A display for programs that show windows: the user's one when DISPLAY is
# set, else an Xvfb of our own on the first free number from 90 on, whose
# process id corvel_display_down ends.
corvel_own_display_pid=""
corvel_display_up() {
    [ -n "${DISPLAY:-}" ] && return 0
    local n=90
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    corvel_own_display_pid=$!
    for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    export DISPLAY=":$n"
}
corvel_display_down() {
    if [ -n "$corvel_own_display_pid" ]; then kill "$corvel_own_display_pid" 2>/dev/null || true; fi
    corvel_own_display_pid=""
}
