# Sourced by the host checks: what a check does when a host or tool it runs is missing. On a
# system where the test command installs the hosts (scripts/install-deps.sh --supported) a
# missing one is a failure that names it; elsewhere the check is skipped, with the exit status
# ctest counts as a skip (SKIP_RETURN_CODE 77 in tests/CMakeLists.txt). Never a pass.
need_repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
skipped_parts=()

# missing_of TOOL_OR_PATH...: prints those that are not there (a path, or a command on PATH).
missing_of() {
    local tool
    for tool in "$@"; do
        case "$tool" in
        /*) [ -e "$tool" ] || echo "$tool" ;;
        *) command -v "$tool" > /dev/null || echo "$tool" ;;
        esac
    done
}

# need WHAT TOOL_OR_PATH...: the whole check needs them; ends the check when one is missing.
need() {
    local what=$1
    shift
    local missing
    missing=$(missing_of "$@" | tr '\n' ' ')
    [ -z "$missing" ] && return 0
    if bash "$need_repo/scripts/install-deps.sh" --supported; then
        echo "FAILED: $what is not installed (missing: ${missing% }); scripts/install-deps.sh --tests installs it here"
        exit 1
    fi
    echo "skipped: $what is not installed (missing: ${missing% }) and this system is not one the test command installs it on"
    exit 77
}

# have WHAT TOOL_OR_PATH...: a part of a check needs them. Returns 0 when they are there; when
# not, counts a failure (a system the test command installs them on) or remembers the part as
# skipped, and returns 1. The check ends with `finish_check`.
have() {
    local what=$1
    shift
    local missing
    missing=$(missing_of "$@" | tr '\n' ' ')
    [ -z "$missing" ] && return 0
    if bash "$need_repo/scripts/install-deps.sh" --supported; then
        echo "FAILED: $what: not installed (missing: ${missing% }); scripts/install-deps.sh --tests installs it here"
        failures=$((failures + 1))
    else
        echo "not run: $what (missing: ${missing% })"
        skipped_parts+=("$what")
    fi
    return 1
}

# finish_check: the exit status of a check that counts its `failures`: 1 on any failure, else 77
# (skipped) when a part could not run, else 0.
finish_check() {
    echo "$failures failed"
    [ "$failures" -eq 0 ] || exit 1
    if [ ${#skipped_parts[@]} -gt 0 ]; then
        echo "skipped: not every part ran (${skipped_parts[*]})"
        exit 77
    fi
    exit 0
}

# The installed Ardour's library folder (/usr/lib/ardour7, /usr/lib/ardour8, ...: the newest), or
# nothing.
ardour_lib() {
    ls -d /usr/lib/ardour[0-9]* 2> /dev/null | sort -V | tail -n 1
}
