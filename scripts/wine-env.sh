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
