#!/usr/bin/env bash
# The main job: installs what the build needs (no test hosts, no model tools), builds the
# plug-ins, the standalone application and the renderer, renders the demo clip through the
# processor (dry and at a few settings) into renders/, and installs the VST3 and LV2 plug-ins
# (with the VST3 presets) into ~/.vst3 and ~/.lv2 and the CLAP into ~/.clap. For a system-wide install, build the Debian
# package instead (README, "Install").
#
# --uninstall removes those user copies again (and nothing else): with the Debian package
# installed too, hosts would otherwise see two Brevanes (lilv: "Duplicate plugin ... (ignored)",
# the packaged one hidden), and removing the package leaves the user copies.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--uninstall" ]; then
    for copy in "$HOME/.vst3/Brevane.vst3" "$HOME/.vst3/presets/Kestrune/Brevane" "$HOME/.lv2/Brevane.lv2" \
        "$HOME/.clap/Brevane.clap" "$HOME/.clap/Brevane-manual.html"; do
        if [ -e "$copy" ]; then rm -rf "$copy" && echo "Removed $copy"; fi
    done
    rmdir "$HOME/.vst3/presets/Kestrune" 2> /dev/null || true
    exit 0
fi
bash scripts/install-deps.sh
bash scripts/build.sh --main

mkdir -p renders
build/tools/brevane-demo-clip renders/demo-dry.wav
build/tools/brevane-render renders/demo-dry.wav renders/demo-width0.wav --width 0
build/tools/brevane-render renders/demo-dry.wav renders/demo-super-wide.wav --preset "Super Wide"
build/tools/brevane-render renders/demo-dry.wav renders/demo-mono-bass.wav --width -15 --width-eq 1
echo "Rendered: $(ls renders/*.wav | tr '\n' ' ')"

cmake --install build --component plugins > /dev/null
echo "Installed the plug-ins: $(cd "$HOME" && ls -d .vst3/Brevane.vst3 .lv2/Brevane.lv2 .clap/Brevane.clap 2> /dev/null |
    sed 's|^|~/|' | tr '\n' ' ')"
