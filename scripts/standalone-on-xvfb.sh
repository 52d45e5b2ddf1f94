# Sourced by the scripts that look at the standalone window: starts a virtual X display (of
# SCREEN_SIZE, 1024x768 unless set) and the standalone application on it. start_standalone BUILD_DIR DISPLAY HOME_DIR [PATH_PREFIX] sets
# DISPLAY, xvfb_pid, app_pid and window_id (empty when no window came up); the caller stops
# both processes (kill "$app_pid" "$xvfb_pid").
# start_xvfb DISPLAY starts the virtual display alone (of SCREEN_SIZE) and sets DISPLAY and
# xvfb_pid; the other scripts that show a window use it too.
start_xvfb() {
    Xvfb "$1" -screen 0 "${SCREEN_SIZE:-1024x768}x24" -noreset > /dev/null 2>&1 &
    xvfb_pid=$!
    sleep 1
    export DISPLAY=$1
    # A bare X server has none of the window-manager atoms JUCE asks for; create them.
    xprop -root -f WM_PROTOCOLS 32a -set WM_PROTOCOLS WM_DELETE_WINDOW
    xprop -root -f WM_STATE 32c -set WM_STATE 1
    xprop -root -f _NET_WM_WINDOW_TYPE 32a -set _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL
    # JUCE 8 reads each window's _NET_WM_STATE, an atom only a window manager makes: without it
    # the read is a BadAtom error, which a GTK host (jalv.gtk3) treats as fatal. The atom is made
    # (as a value of a property of our own) without claiming any window manager's support.
    xprop -root -f BREVANE_WM_ATOMS 32a -set BREVANE_WM_ATOMS _NET_WM_STATE
}

start_standalone() {
    local build=$1 display=$2 home=$3 path_prefix=${4:-}
    start_xvfb "$display"
    HOME="$home" PATH="${path_prefix:+$path_prefix:}$PATH" \
        "$build/plugin/Brevane_artefacts/Release/Standalone/Brevane" > "$home/app.log" 2>&1 &
    app_pid=$!
    for _ in $(seq 1 40); do
        if xwininfo -root -tree 2> /dev/null | grep -q '"Brevane"'; then break; fi
        sleep 0.25
    done
    sleep 2
    window_id=$(xwininfo -root -tree | grep '"Brevane"' | head -n 1 | awk '{print $1}')
}
