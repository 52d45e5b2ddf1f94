#!/usr/bin/env bash
# The unit tests (engine, processor, state, editor, renderer) cross-built for Windows and run under
# Wine on a virtual display of their own (xvfb-run picks a free one): every test that applies
# passes; a test skipped on Windows says why in its skip message.
# Usage: check-unit-tests.sh WINDOWS_BUILD
WINDOWS_BUILD=$(cd "$1" && pwd)
LINUX_BUILD=
. "$(dirname "$0")/common.sh"
tests="$WINDOWS_BUILD/tests/brevane-tests.exe"

unit_tests() {
    (cd "$WINDOWS_BUILD/tests" && xvfb-run -a -s "-screen 0 1280x1024x24" \
        wine "$tests" --gtest_brief=1 > "$work/tests.txt" 2>&1)
    local status=$?
    grep -E '^\[  (FAILED|SKIPPED) |^\[  PASSED|tests? ran' "$work/tests.txt" | sort -u
    return $status
}
check "the unit tests pass under Wine" unit_tests
grep -E '^\[  (PASSED|SKIPPED) ' "$work/tests.txt" || true
grep -A1 -E 'Skipped$' "$work/tests.txt" | grep -v -E '^(--|.*Skipped$)' | sort -u | sed 's/^/skipped because: /' || true
finish
