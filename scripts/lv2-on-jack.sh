# Sourced by the checks that run the LV2 plug-in in jalv: a private home with the built bundle as
# its only LV2 plug-in, and a JACK server of its own on the dummy backend (48 kHz, 512 frames).
# start_lv2_on_jack BUILD_DIR NAME sets work (the private folder), HOME, LV2_PATH,
# JACK_DEFAULT_SERVER and jackd_pid; the caller stops jackd and removes $work.
start_lv2_on_jack() {
    local build=$1 name=$2
    work=$(mktemp -d)
    export HOME="$work" LV2_PATH="$work/.lv2" JACK_DEFAULT_SERVER="$name-$$"
    mkdir -p "$work/.lv2"
    cp -r "$build/plugin/Brevane_artefacts/Release/LV2/Brevane.lv2" "$work/.lv2/"
    jackd --no-realtime -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 &
    jackd_pid=$!
}

# start_gui_host BUILD_DIR NAME DISPLAY: the same with a virtual display (1280x1024) for a GUI host
# (jalv.gtk3) beside it; ends the check as need.sh says when a tool for that is missing, and stops both
# servers and removes $work when the caller exits.
start_gui_host() {
    . "$(dirname "${BASH_SOURCE[0]}")/../tests/host/need.sh"
    need "a GUI host on JACK" Xvfb jackd jalv.gtk3 xdotool xprop xwininfo
    . "$(dirname "${BASH_SOURCE[0]}")/standalone-on-xvfb.sh"
    start_lv2_on_jack "$1" "$2"
    SCREEN_SIZE=1280x1024 start_xvfb "$3"
    trap 'kill $jackd_pid $xvfb_pid 2> /dev/null; rm -rf "$work"' EXIT
}
