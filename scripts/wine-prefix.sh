# shellcheck shell=bash
# Prepares a private Wine environment in a folder:
#   <folder>/home    becomes HOME (made before the prefix, since Wine links
#                    Documents, Desktop, ... of the prefix to HOME)
#   <folder>/prefix  becomes WINEPREFIX
#   <folder>/tmp     becomes TMPDIR. Wine keeps the wineserver's socket in
#                    $TMPDIR/wine-*/ and finds a running server only there, so
#                    every Wine command on one prefix must see the same TMPDIR
#                    (a second server on one prefix would garble its registry)
# with the fonts Tervane asks for (Segoe UI -> Tahoma, Consolas -> DejaVu Sans
# Mono) and Tervane's start-with-Windows setting off. TZ, LANG and LC_ALL are
# pinned (UTC, C.UTF-8) unless the caller has set them.
#
# Sourced:  source scripts/wine-prefix.sh; tervane_prepare_prefix DIR
#           (exports the variables into the calling shell)
# Run:      bash scripts/wine-prefix.sh DIR
#           (prepares it, then prints `export ...` lines for eval)
# A prefix that is already complete is not made again.

# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Exports the environment of the Wine folder DIR; creates only DIR and DIR/tmp.
tervane_wine_env() {
    local dir="$1"
    mkdir -p "$dir"
    dir="$(cd "$dir" && pwd)"
    export TERVANE_WINE_DIR="$dir"
    export HOME="$dir/home"
    export WINEPREFIX="$dir/prefix"
    # The socket path ($TMPDIR/wine-XXXXXX/server-DEV-INODE/socket) must stay
    # within the 107 characters of a Unix socket name.
    if (( ${#dir} <= 60 )); then
        export TMPDIR="$dir/tmp"
        mkdir -p "$TMPDIR"
    else
        tervane_log "note: $dir is too long for Wine's socket; TMPDIR left as ${TMPDIR:-/tmp}"
    fi
    # Keep every XDG folder (fontconfig cache, menus, ...) in the private home too.
    export XDG_CONFIG_HOME="$HOME/.config"
    export XDG_DATA_HOME="$HOME/.local/share"
    export XDG_CACHE_HOME="$HOME/.cache"
    export XDG_STATE_HOME="$HOME/.local/state"
    unset XDG_RUNTIME_DIR
    export WINEARCH=win64
    export WINEDEBUG="${WINEDEBUG:--all}"
    tervane_wine_dll_overrides
    export TZ="${TZ:-UTC}"
    export LANG="${LANG:-C.UTF-8}"
    export LC_ALL="${LC_ALL:-$LANG}"
    tervane_find_wine
}

tervane_wine_font_file() {
    local name="$1" f
    for f in "/usr/share/wine/fonts/$name" $(dpkg -L fonts-wine 2>/dev/null | grep "/$name\$" || true); do
        if [[ -f "$f" ]]; then printf '%s\n' "$f"; return 0; fi
    done
    return 1
}

tervane_prepare_prefix() {
    local dir="$1"
    tervane_wine_env "$dir"
    local marker="$WINEPREFIX/.tervane-prefix-ready"
    if [[ -f "$marker" ]]; then
        return 0
    fi
    local started=$SECONDS
    tervane_log "making Wine prefix $WINEPREFIX"
    mkdir -p "$HOME"
    local log="$dir/wineboot.log"
    if ! "$TERVANE_WINE64" wineboot -i >"$log" 2>&1; then
        tervane_log "wineboot -i failed:"
        cat "$log" >&2
        return 1
    fi
    "$TERVANE_WINESERVER" -w
    # One server for the registry edits below, instead of one start per edit.
    "$TERVANE_WINESERVER" -p

    # Fonts: GDI+ finds no "Segoe UI", "Consolas" or even "Tahoma" in a new
    # prefix. Tahoma from fonts-wine plus two substitutes fixes both GDI and GDI+.
    local fonts="$WINEPREFIX/drive_c/windows/Fonts"
    mkdir -p "$fonts"
    local ttf src
    for ttf in tahoma.ttf tahomabd.ttf; do
        if src="$(tervane_wine_font_file "$ttf")"; then
            cp -f "$src" "$fonts/$ttf"
        else
            tervane_log "warning: $ttf not found (package fonts-wine)"
        fi
    done
    if ! fc-list 2>/dev/null | grep -q "DejaVu Sans Mono" && [[ ! -f /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf ]]; then
        tervane_log "warning: DejaVu Sans Mono not found (package fonts-dejavu-core)"
    fi

    local subst='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
    "$TERVANE_WINE64" reg add "$subst" /v "Segoe UI" /t REG_SZ /d "Tahoma" /f >/dev/null
    "$TERVANE_WINE64" reg add "$subst" /v "Consolas" /t REG_SZ /d "DejaVu Sans Mono" /f >/dev/null
    "$TERVANE_WINE64" reg add 'HKCU\Software\Tervane\Tervane\Startup' /v StartWithWindows /t REG_DWORD /d 0 /f >/dev/null

    # Stop the prefix so the registry is written out and the fonts are seen on the next start.
    "$TERVANE_WINESERVER" -k 2>/dev/null || true
    "$TERVANE_WINESERVER" -w 2>/dev/null || true
    touch "$marker"
    tervane_log "Wine prefix ready in $((SECONDS - started)) s"
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
    set -euo pipefail
    if [[ $# -ne 1 ]]; then
        echo "usage: bash scripts/wine-prefix.sh FOLDER" >&2
        exit 2
    fi
    tervane_prepare_prefix "$1"
    for v in HOME WINEPREFIX TMPDIR WINEARCH WINEDEBUG WINEDLLOVERRIDES TZ LANG LC_ALL XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME; do
        printf 'export %s=%q\n' "$v" "${!v}"
    done
fi
