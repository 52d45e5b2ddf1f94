# Shared by the checks under Wine (sourced): a fresh Wine prefix of the check's own, Windows paths
# for Linux files, and the ok/FAILED tally. Needs LINUX_BUILD and WINDOWS_BUILD set.
set -euo pipefail
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export HOME="$work/home"
mkdir -p "$HOME"
cleanup() {
    wineserver -k 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
wineboot --init > /dev/null 2>&1
wineserver -w

# A Linux path as Windows programs under Wine name it (drive Z: is the Linux root).
winpath() {
    local path
    path=$(realpath -m "$1")
    printf 'Z:%s' "${path//\//\\}"
}

failures=0
check() { # description, command...
    local what=$1
    shift
    local output
    if output=$("$@" 2>&1); then
        echo "ok: $what"
    else
        echo "FAILED: $what"
        failures=$((failures + 1))
        echo "$output" | tail -5 | sed 's/^/    /'
    fi
}
finish() {
    echo "$failures failed"
    [ "$failures" -eq 0 ]
}
