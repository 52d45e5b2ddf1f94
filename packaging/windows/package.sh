#!/usr/bin/env bash
# Stages the Windows artefacts of a build folder as they are installed, then makes the installer
# (NSIS) and a zip of the same files in BUILD/package/:
#   bash packaging/windows/package.sh BUILD VERSION
# The zip holds the folders to copy by hand: VST3\Brevane.vst3 into C:\Program Files\Common Files\VST3,
# CLAP\Brevane.clap into C:\Program Files\Common Files\CLAP, "VST3 Presets" into C:\ProgramData,
# Brevane\ (the standalone, the renderer, the manual) anywhere.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
version="$2"
artefacts="$build/plugin/Brevane_artefacts/Release"
name="Brevane-$version-windows-x64"
package="$build/package"
stage="$package/$name"

rm -rf "$package"
mkdir -p "$stage/Brevane" "$stage/VST3" "$stage/CLAP" "$stage/VST3 Presets/Kestrune"
cp -r "$artefacts/VST3/Brevane.vst3" "$stage/VST3/"
cp "$artefacts/CLAP/Brevane.clap" "$artefacts/CLAP/Brevane-manual.html" "$stage/CLAP/"
cp -r "$artefacts/VST3-presets/Kestrune/Brevane" "$stage/VST3 Presets/Kestrune/"
cp "$artefacts/Standalone/Brevane.exe" "$build/tools/brevane-render.exe" "$artefacts/Standalone/Brevane-manual.html" \
    "$stage/Brevane/"
# Only Windows' own DLLs: anything else would be missing on a user's machine.
for binary in "$stage/Brevane/"*.exe "$stage/CLAP/Brevane.clap" "$stage/VST3/Brevane.vst3/Contents/x86_64-win/Brevane.vst3"; do
    x86_64-w64-mingw32-strip --strip-unneeded "$binary"
    foreign="$(x86_64-w64-mingw32-objdump -p "$binary" | awk '/DLL Name:/{print $3}' |
               grep -viE '^(advapi32|comdlg32|dxgi|gdi32|imm32|kernel32|msvcrt|ole32|oleaut32|shell32|shlwapi|user32|version|wininet|winmm|ws2_32|wsock32|psapi|comctl32|dwmapi|d2d1|dwrite|opengl32|setupapi|uuid|rpcrt4|crypt32|secur32|avrt|ksuser|dsound|mfplat|mf|shcore)\.dll$' || true)"
    if [ -n "$foreign" ]; then
        echo "$binary needs DLLs Windows does not have: $foreign" >&2
        exit 1
    fi
done
(cd "$package" && zip -qr -X "$name.zip" "$name")
makensis -V2 -DSTAGE="$stage" -DVERSION="$version" -DOUTFILE="$package/$name-setup.exe" "$here/brevane.nsi"
echo "$package/$name-setup.exe"
echo "$package/$name.zip"
