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

# Starts an Xvfb of our own on the first free display; the server itself
# picks the number (-displayfd), so two runs starting at once never share one.
# Sets corvel_xvfb_pid and corvel_xvfb_display.
corvel_start_xvfb() {
    local fifo
    fifo="$(mktemp -u /tmp/corvel-xvfb.XXXXXX)"
    mkfifo "$fifo"
    setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" </dev/null >/dev/null 2>&1 &
    corvel_xvfb_pid=$!
    corvel_xvfb_display=""
    read -r -t 30 corvel_xvfb_display <"$fifo" || true
    rm -f "$fifo"
    if [ -z "$corvel_xvfb_display" ]; then
        kill "$corvel_xvfb_pid" 2>/dev/null || true
        echo "Xvfb did not start" >&2
        return 1
    fi
}

# A display for programs that show windows: the user's one when DISPLAY is
# set, else an Xvfb of our own, whose process id corvel_display_down ends.
corvel_own_display_pid=""
corvel_display_up() {
    [ -n "${DISPLAY:-}" ] && return 0
    corvel_start_xvfb
    corvel_own_display_pid=$corvel_xvfb_pid
    export DISPLAY=":$corvel_xvfb_display"
}
corvel_display_down() {
    if [ -n "$corvel_own_display_pid" ]; then kill "$corvel_own_display_pid" 2>/dev/null || true; fi
    corvel_own_display_pid=""
}
