#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh prefix: a silent install (/S) puts every file where
# Windows hosts and users look for it, registers the uninstaller in Add/Remove Programs, and the
# silent uninstall leaves none of it behind. The zip holds the same files.
# Usage: check-installer.sh WINDOWS_BUILD
WINDOWS_BUILD=$(cd "$1" && pwd)
LINUX_BUILD=
. "$(dirname "$0")/common.sh"
setup=$(ls "$WINDOWS_BUILD"/package/Brevane-*-windows-x64-setup.exe)
zip=$(ls "$WINDOWS_BUILD"/package/Brevane-*-windows-x64.zip)
drive="$WINEPREFIX/drive_c"
common="$drive/Program Files/Common Files"
program="$drive/Program Files/Brevane"
presets="$drive/ProgramData/VST3 Presets/Kestrune/Brevane"
menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Brevane"
expected=(
    "$common/VST3/Brevane.vst3/Contents/x86_64-win/Brevane.vst3"
    "$common/VST3/Brevane.vst3/Contents/x86_64-win/Brevane-manual.html"
    "$common/CLAP/Brevane.clap"
    "$presets/Default.vstpreset"
    "$presets/Magically Wide.vstpreset"
    "$program/Brevane.exe"
    "$program/brevane-render.exe"
    "$program/Brevane-manual.html"
    "$program/Uninstall.exe"
    "$menu/Brevane.lnk"
)
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Brevane'

installed() {
    wine "$setup" /S && wineserver -w
    local missing=0
    for file in "${expected[@]}"; do
        [ -s "$file" ] || { echo "missing $file"; missing=1; }
    done
    [ "$missing" -eq 0 ] &&
        wine reg query "$uninstall_key" /v UninstallString | grep -q 'Uninstall.exe' &&
        wine reg query "$uninstall_key" /v QuietUninstallString | grep -q '/S'
}
check "a silent install puts every file where listed and registers the uninstaller" installed

installed_render() {
    sox -n -r 48000 -b 24 -c 2 "$work/in.wav" synth 0.3 pinknoise
    wine "$program/brevane-render.exe" "$(winpath "$work/in.wav")" "$(winpath "$work/out.wav")" --width 8 &&
        [ -s "$work/out.wav" ]
}
check "the installed renderer runs (no DLL missing)" installed_render

uninstalled() {
    [ -f "$program/Uninstall.exe" ] || { echo "nothing installed to uninstall"; return 1; }
    # The uninstaller runs a copy of itself from the temporary folder: wait for every process.
    wine "$program/Uninstall.exe" /S && wineserver -w
    local left=0
    for place in "$common/VST3/Brevane.vst3" "$common/CLAP/Brevane.clap" "$drive/ProgramData/VST3 Presets/Kestrune" \
                 "$program" "$menu"; do
        [ ! -e "$place" ] || { echo "left behind: $place"; left=1; }
    done
    [ "$left" -eq 0 ] && ! wine reg query "$uninstall_key" > /dev/null 2>&1
}
check "the silent uninstall removes every file, folder, menu entry and the registration" uninstalled

zip_holds() {
    unzip -Z1 "$zip" > "$work/zip.txt"
    for file in VST3/Brevane.vst3/Contents/x86_64-win/Brevane.vst3 CLAP/Brevane.clap \
                "VST3 Presets/Kestrune/Brevane/Default.vstpreset" Brevane/Brevane.exe Brevane/brevane-render.exe \
                Brevane/Brevane-manual.html; do
        grep -q "/$file\$" "$work/zip.txt" || { echo "not in the zip: $file"; return 1; }
    done
}
check "the zip holds the same files" zip_holds
finish
