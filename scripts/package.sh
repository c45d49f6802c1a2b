#!/usr/bin/env bash
# Packs the plugin as one zip the file manager installs on opening it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/build/package"
rm -rf "$out/stage"
mkdir -p "$out/stage"
cp "$root/build/i686/bin/Corvel.wfx" "$root/build/x86_64/bin/Corvel.wfx64" "$out/stage/"
if [ -f "$root/build/i686/bin/runwrap.exe" ]; then
    cp "$root/build/i686/bin/runwrap.exe" "$out/stage/"
fi
printf '[plugininstall]\r\ndescription=Corvel: Windows services as files, with start, stop and configuration\r\ntype=wfx\r\nfile=Corvel.wfx\r\ndefaultdir=Corvel\r\n' > "$out/stage/pluginst.inf"
rm -f "$out/Corvel.zip"
(cd "$out/stage" && zip -q -X "$out/Corvel.zip" pluginst.inf Corvel.wfx Corvel.wfx64 $( [ -f runwrap.exe ] && echo runwrap.exe ))
echo "package: $out/Corvel.zip"
