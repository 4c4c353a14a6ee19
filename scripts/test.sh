#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine in a
# private, throw-away environment: its own temp folder, HOME, WINEPREFIX and
# Xvfb display, all removed at the end. Exits with ctest's code.
# Extra arguments go to ctest (e.g. -R engine_tests, -L e2e, -V).
# Environment: TERVANE_TEST_JOBS (parallel test programs, default 4),
# TERVANE_KEEP_TEMP=1 keeps the temp folder for a look afterwards.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${TERVANE_BUILD_DIR:-$root/build}"
export TERVANE_BUILD_DIR="$build_dir"
started=$SECONDS

bash "$root/scripts/setup.sh"
TERVANE_SKIP_SETUP=1 bash "$root/scripts/build.sh"
build_seconds=$((SECONDS - started))

# shellcheck source=scripts/wine-prefix.sh
source "$root/scripts/wine-prefix.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/tervane-test.XXXXXXXX")"
cleanup() {
    local rc=$?
    set +e
    if [[ -n "${WINEPREFIX:-}" && -n "${TERVANE_WINESERVER:-}" && -d "$WINEPREFIX" ]]; then
        "$TERVANE_WINESERVER" -k >/dev/null 2>&1
        "$TERVANE_WINESERVER" -w >/dev/null 2>&1
    fi
    tervane_stop_xvfb
    if [[ "${TERVANE_KEEP_TEMP:-0}" == 1 ]]; then
        tervane_log "kept $work"
    else
        rm -rf "$work"
    fi
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

tervane_start_xvfb "$work/xvfb.log"
# Sets HOME, WINEPREFIX and TMPDIR (all inside $work/wine), TZ, LANG, ...
tervane_prepare_prefix "$work/wine"
# Folder of the helper programs, in both spellings: the Windows one for the
# test programs (Z: is the Linux root under Wine), the Linux one for scripts.
export TERVANE_BIN_DIR="$build_dir/bin"
export TERVANE_TEST_TOOLS_DIR="Z:${TERVANE_BIN_DIR//\//\\}"
export TERVANE_TEST_TOOLS_DIR_UNIX="$TERVANE_BIN_DIR"
export TERVANE_TEST_RUN_DIR="$work"

# One wineserver for the whole run, and Wine's own services started once
# (their output to /dev/null), so each test program starts quickly.
"$TERVANE_WINESERVER" -p
"$TERVANE_WINE64" wineboot </dev/null >/dev/null 2>&1 || true

jobs="${TERVANE_TEST_JOBS:-4}"
tervane_log "running tests (-j$jobs) with WINEPREFIX=$WINEPREFIX DISPLAY=$DISPLAY"
test_started=$SECONDS
rc=0
ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j"$jobs" "$@" || rc=$?
tervane_log "build ${build_seconds} s, tests $((SECONDS - test_started)) s, total $((SECONDS - started)) s"
exit "$rc"
