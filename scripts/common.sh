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

# Starts Xvfb on a free display and exports DISPLAY and TERVANE_XVFB_PID. Xvfb picks the
# number itself (-displayfd: it takes the display's lock file atomically and writes the
# number once it listens), so runs started at the same moment never share a display.
tervane_start_xvfb() {
    local log="${1:-/dev/null}"
    local numfile
    numfile="$(mktemp "${TMPDIR:-/tmp}/tervane-xvfb.XXXXXX")"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$numfile" >"$log" 2>&1 &
    local pid=$!
    local n=""
    for _ in $(seq 1 300); do
        n="$(tr -dc '0-9' <"$numfile")"
        if [[ -n "$n" ]]; then break; fi
        if ! kill -0 "$pid" 2>/dev/null; then break; fi
        sleep 0.1
    done
    rm -f "$numfile"
    if [[ -n "$n" ]] && kill -0 "$pid" 2>/dev/null; then
        export DISPLAY=":$n" TERVANE_XVFB_PID="$pid"
        tervane_log "Xvfb running on :$n (pid $pid)"
        return 0
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    tervane_log "could not start Xvfb"
    return 1
}

tervane_stop_xvfb() {
    if [[ -n "${TERVANE_XVFB_PID:-}" ]]; then
        kill "$TERVANE_XVFB_PID" 2>/dev/null || true
        wait "$TERVANE_XVFB_PID" 2>/dev/null || true
        unset TERVANE_XVFB_PID
    fi
}
