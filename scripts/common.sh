# shellcheck shell=bash
# Shared by the scripts in this folder; meant to be sourced, not run.
# Gives: tervane_log, tervane_root, tervane_find_wine, tervane_wine_dll_overrides,
#        tervane_start_xvfb / tervane_stop_xvfb.

TERVANE_ROOT="${TERVANE_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"

tervane_log() { printf '[tervane] %s\n' "$*" >&2; }

# Sets TERVANE_WINE64 (the 64-bit loader) and TERVANE_WINESERVER.
# Debian keeps both in /usr/lib/wine, off PATH.
tervane_find_wine() {
    if [[ -z "${TERVANE_WINE64:-}" ]]; then
        local c
        for c in /usr/lib/wine/wine64 /usr/lib64/wine/wine64 "$(command -v wine64 2>/dev/null || true)" "$(command -v wine 2>/dev/null || true)"; do
            if [[ -n "$c" && -x "$c" ]]; then TERVANE_WINE64="$c"; break; fi
        done
    fi
    if [[ -z "${TERVANE_WINESERVER:-}" ]]; then
        local s
        for s in /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver /usr/lib64/wine/wineserver "$(command -v wineserver 2>/dev/null || true)"; do
            if [[ -n "$s" && -x "$s" ]]; then TERVANE_WINESERVER="$s"; break; fi
        done
    fi
    if [[ -z "${TERVANE_WINE64:-}" || -z "${TERVANE_WINESERVER:-}" ]]; then
        tervane_log "wine64/wineserver not found: run bash scripts/setup.sh"
        return 1
    fi
    export TERVANE_WINE64 TERVANE_WINESERVER
}

# Mono and Gecko off (no install prompts), no menu entries written by Wine, and no
# debugger: a crash ends the process at once (with its page-fault line) instead of
# leaving it waiting in winedbg until a test's time limit.
tervane_wine_dll_overrides() {
    local base="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
    if [[ -z "${WINEDLLOVERRIDES:-}" ]]; then
        export WINEDLLOVERRIDES="$base"
    elif [[ "$WINEDLLOVERRIDES" != *mscoree* ]]; then
        export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;$base"
    fi
}

# Starts Xvfb on the first free display in 90..150 and exports DISPLAY and
# TERVANE_XVFB_PID. A display is free when neither /tmp/.X11-unix/XN nor
# /tmp/.XN-lock exists; if another run takes it at the same moment, the next
# number is tried.
tervane_start_xvfb() {
    local log="${1:-/dev/null}"
    local n
    for n in $(seq 90 150); do
        [[ -e "/tmp/.X11-unix/X$n" || -e "/tmp/.X$n-lock" ]] && continue
        Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >"$log" 2>&1 &
        local pid=$!
        for _ in $(seq 1 100); do
            if ! kill -0 "$pid" 2>/dev/null; then break; fi
            if [[ -S "/tmp/.X11-unix/X$n" ]]; then
                export DISPLAY=":$n" TERVANE_XVFB_PID="$pid"
                tervane_log "Xvfb running on :$n (pid $pid)"
                return 0
            fi
            sleep 0.1
        done
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    tervane_log "could not start Xvfb on any display 90..150"
    return 1
}

tervane_stop_xvfb() {
    if [[ -n "${TERVANE_XVFB_PID:-}" ]]; then
        kill "$TERVANE_XVFB_PID" 2>/dev/null || true
        wait "$TERVANE_XVFB_PID" 2>/dev/null || true
        unset TERVANE_XVFB_PID
    fi
}
