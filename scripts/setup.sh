#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks for building and testing Corvel.
# Safe to run again: packages already present are skipped.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

for p in cmake make g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix \
         gcc-mingw-w64-i686-posix gcc-mingw-w64-x86-64-posix \
         binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 \
         wine wine64 xvfb xauth zip googletest locales python3; do
    have_pkg "$p" || need+=("$p")
done
have_pkg wine32:i386 || need+=("wine32:i386")

if [ "${#need[@]}" -gt 0 ]; then
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        $SUDO dpkg --add-architecture i386
    fi
    $SUDO apt-get update -q
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}"
fi

# Wine takes its locale from LC_ALL; the Russian tests need the locale itself.
if ! locale -a 2>/dev/null | grep -qiE '^ru_RU\.utf-?8$'; then
    if ! grep -qE '^ru_RU.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
        echo "ru_RU.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
    fi
    $SUDO locale-gen >/dev/null
fi
