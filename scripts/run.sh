#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tervane under Wine:
#   bash scripts/run.sh [arguments for tervane.exe]
# Uses a persistent Wine folder, made once: $TERVANE_WINE_DIR, by default
# ~/.local/share/tervane-wine (with its own home/ and prefix/). Starts a
# virtual X server when DISPLAY is not set.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${TERVANE_BUILD_DIR:-$root/build}"
export TERVANE_BUILD_DIR="$build_dir"

bash "$root/scripts/setup.sh"

# Only the program itself is built here, so a test that does not compile yet
# does not keep Tervane from starting.
exe="$build_dir/bin/tervane.exe"
TERVANE_SKIP_SETUP=1 bash "$root/scripts/build.sh" tervane
if [[ ! -f "$exe" ]]; then
    echo "[tervane] $exe does not exist after the build." >&2
    exit 1
fi

wine_dir="${TERVANE_WINE_DIR:-${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}/.local/share/tervane-wine}"

# shellcheck source=scripts/wine-prefix.sh
source "$root/scripts/wine-prefix.sh"

started_xvfb=0
cleanup() {
    local rc=$?
    set +e
    if [[ $started_xvfb == 1 ]]; then
        "$TERVANE_WINESERVER" -k >/dev/null 2>&1
        "$TERVANE_WINESERVER" -w >/dev/null 2>&1
        tervane_stop_xvfb
    fi
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

tervane_wine_env "$wine_dir"
if [[ -z "${DISPLAY:-}" ]]; then
    tervane_start_xvfb "$wine_dir/xvfb.log"
    started_xvfb=1
fi
tervane_prepare_prefix "$wine_dir"

tervane_log "starting $exe (WINEPREFIX=$WINEPREFIX, DISPLAY=$DISPLAY)"
rc=0
"$TERVANE_WINE64" "$exe" "$@" || rc=$?
exit "$rc"
