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

# A unit test program that starts the application in-process takes the logon session's
# single-instance mutex, the catalog in Documents and the foreground window. When asked
# (TERVANE_ISOLATED_PREFIX=1, set by the test definitions), it gets a prefix, a home and a
# display of its own, made from the run's prefix in a moment: hard links of Wine's own files,
# copies of the registry and the user folders, Documents pointing at the fresh home. So such
# programs run side by side and never see each other's plans or windows.
iso=""
iso_xvfb=""
if [[ "${TERVANE_ISOLATED_PREFIX:-0}" == 1 && -d "$WINEPREFIX" ]]; then
    template="$WINEPREFIX"
    template_home="${HOME:-}"
    iso_root="${TERVANE_TEST_RUN_DIR:-${TMPDIR:-/tmp}}/iso"
    mkdir -p "$iso_root"
    iso="$(mktemp -d "$iso_root/p.XXXXXX")"
    mkdir -p "$iso/home" "$iso/prefix/drive_c"
    for entry in "$template"/* "$template"/.update-timestamp; do
        name="${entry##*/}"
        case "$name" in
            drive_c|wineserver|*.reg) ;;
            *) [[ -e "$entry" || -L "$entry" ]] && cp -al "$entry" "$iso/prefix/" ;;
        esac
    done
    for entry in "$template"/drive_c/*; do
        [[ "${entry##*/}" == users ]] || cp -al "$entry" "$iso/prefix/drive_c/"
    done
    # Each user's Temp starts empty: programs of the run that share the run's prefix create and
    # delete files there all the time, and a file gone in the middle of a copy fails it.
    for user in "$template"/drive_c/users/*; do
        mkdir -p "$iso/prefix/drive_c/users/${user##*/}"
        for entry in "$user"/* "$user"/.[!.]*; do
            [[ -e "$entry" || -L "$entry" ]] || continue
            if [[ "${entry##*/}" == Temp ]]; then
                mkdir -p "$iso/prefix/drive_c/users/${user##*/}/Temp"
            else
                cp -a "$entry" "$iso/prefix/drive_c/users/${user##*/}/"
            fi
        done
    done
    cp -a "$template"/*.reg "$iso/prefix/"
    touch "$iso/prefix/.tervane-prefix-ready"
    for link in "$iso"/prefix/drive_c/users/*/*; do
        if [[ -L "$link" && -n "$template_home" ]]; then
            target="$(readlink "$link")"
            [[ "$target" == "$template_home"* ]] && ln -sfn "$iso/home${target#"$template_home"}" "$link"
        fi
    done
    export WINEPREFIX="$iso/prefix" HOME="$iso/home"
    # shellcheck source=scripts/common.sh
    source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
    unset TERVANE_XVFB_PID
    if tervane_start_xvfb "$iso/xvfb.log" 2>/dev/null; then iso_xvfb="$TERVANE_XVFB_PID"; fi
fi
iso_cleanup() {
    if [[ -n "$iso" ]]; then
        if [[ -n "${TERVANE_WINESERVER:-}" ]]; then
            "$TERVANE_WINESERVER" -k >/dev/null 2>&1 || true
            "$TERVANE_WINESERVER" -w >/dev/null 2>&1 || true
        fi
        if [[ -n "$iso_xvfb" ]]; then kill "$iso_xvfb" 2>/dev/null || true; wait "$iso_xvfb" 2>/dev/null || true; fi
        rm -rf "$iso"
    fi
}

# On a terminal, just run it.
if [[ -t 1 && -t 2 && -z "$iso" ]]; then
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
    iso_cleanup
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
