#!/usr/bin/env bash
# Packs the plugin as one zip the file manager installs on opening it. The
# shipped files are the stripped ones the build made; their unstripped twins
# go to build/package/symbols, next to the zip they belong to, for mapping a
# user's crash address to a source line (see README).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/build/package"
rm -rf "$out/stage" "$out/symbols"
mkdir -p "$out/stage" "$out/symbols"
files=(Corvel.wfx Corvel.wfx64)
trees=(i686 x86_64)
# The service wrappers: the 32-bit one and the native 64-bit one, which the
# plugin's Install registers on 64-bit Windows.
files+=(runwrap.exe runwrap64.exe); trees+=(i686 x86_64)
for i in "${!files[@]}"; do
    f="${files[$i]}"; tree="$root/build/${trees[$i]}"
    cp "$tree/bin/$f" "$out/stage/"
    cp "$tree/symbols/$f" "$out/symbols/"
    # Nothing of the debug information may ship.
    if x86_64-w64-mingw32-objdump -h "$out/stage/$f" | grep -q '\.debug'; then
        echo "package: $f still carries debug information" >&2
        exit 1
    fi
done
printf '[plugininstall]\r\ndescription=Corvel: Windows services as files, with start, stop and configuration\r\ntype=wfx\r\nfile=Corvel.wfx\r\ndefaultdir=Corvel\r\n' > "$out/stage/pluginst.inf"
rm -f "$out/Corvel.zip"
(cd "$out/stage" && zip -q -X "$out/Corvel.zip" pluginst.inf "${files[@]}")
echo "package: $out/Corvel.zip"
