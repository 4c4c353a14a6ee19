#!/usr/bin/env bash
# Runs a Windows program under Wine: `wine-emulator.sh prog.exe [args...]`.
# CMake uses it as CMAKE_CROSSCOMPILING_EMULATOR, so ctest runs every test
# program through it. It does not make a prefix: it uses the environment the
# caller prepared (WINEPREFIX, HOME, DISPLAY, TZ, ... from scripts/test.sh or
# scripts/wine-prefix.sh). The program's exit code is passed on.
set -euo pipefail

if [[ $# -lt 1 ]]; then
    echo "usage: $0 program.exe [arguments...]" >&2
    exit 2
fi

if [[ -z "${WINEPREFIX:-}" ]]; then
    echo "wine-emulator.sh: WINEPREFIX is not set; refusing to use the default prefix." >&2
    echo "Run the tests through scripts/test.sh (or source scripts/wine-prefix.sh first)." >&2
    exit 2
fi

# Find the 64-bit loader: Debian keeps it in Wine's library folder.
wine_loader="${TERVANE_WINE64:-}"
if [[ -z "$wine_loader" ]]; then
    for candidate in /usr/lib/wine/wine64 /usr/lib64/wine/wine64 "$(command -v wine64 2>/dev/null || true)" "$(command -v wine 2>/dev/null || true)"; do
        if [[ -n "$candidate" && -x "$candidate" ]]; then
            wine_loader="$candidate"
            break
        fi
    done
fi
if [[ -z "$wine_loader" ]]; then
    echo "wine-emulator.sh: no wine64 or wine found (bash scripts/setup.sh installs it)" >&2
    exit 127
fi

export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono/Gecko install prompts, no menu entries, no debugger waiting after a crash.
if [[ -z "${WINEDLLOVERRIDES:-}" ]]; then
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
elif [[ "$WINEDLLOVERRIDES" != *mscoree* ]]; then
    export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
fi

# On a terminal, just run it.
if [[ -t 1 && -t 2 ]]; then
    exec "$wine_loader" "$@"
fi

# Otherwise the output goes through files, not straight into the caller's
# pipe: Wine's helper processes (services.exe, explorer.exe, ...) that the
# program happens to start inherit its standard output and live on after it,
# and a reader such as ctest would wait for them to close the pipe. The files
# are streamed to our own output while the program runs.
out="$(mktemp "${TMPDIR:-/tmp}/tervane-wine-out.XXXXXX")"
err="$(mktemp "${TMPDIR:-/tmp}/tervane-wine-err.XXXXXX")"
pid=""
finish() {
    [[ -n "$pid" ]] && kill "$pid" 2>/dev/null
    rm -f "$out" "$err"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# A background job would get /dev/null as input: pass ours on, if we have one.
if { : <&0; } 2>/dev/null; then
    "$wine_loader" "$@" 0<&0 >"$out" 2>"$err" &
else
    "$wine_loader" "$@" </dev/null >"$out" 2>"$err" &
fi
pid=$!
tail -q -s 0.1 -n +1 -f --pid="$pid" "$out" &
tail_out=$!
tail -q -s 0.1 -n +1 -f --pid="$pid" "$err" >&2 &
tail_err=$!
rc=0
wait "$pid" || rc=$?
pid=""
wait "$tail_out" "$tail_err" 2>/dev/null || true
exit "$rc"
