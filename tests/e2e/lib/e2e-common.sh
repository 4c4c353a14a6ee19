# shellcheck shell=bash
# What the end-to-end scripts that start the real tervane.exe share. It lives below lib/, so
# that it is not taken for a test script of its own.
#
#   source "$(dirname "${BASH_SOURCE[0]}")/lib/e2e-common.sh"
#   e2e_setup NAME TAG
#
# e2e_setup checks the environment of the test run and the programs, then makes a Wine prefix
# of its own in a new folder $base (TAG.XXXXXX): the single-instance mutex and the catalog in
# Documents are the prefix's. At exit the pids in $background are ended, the prefix's server
# stops and $base goes (unless TERVANE_KEEP_TEMP=1).
# It sets: run, bin, src, exe, probe, base, docs, catalog, out, err, log, failures, background.

e2e_setup() {
    e2e_name="$1"
    run="${TERVANE_WINE_RUN:?TERVANE_WINE_RUN is not set}"
    bin="${TERVANE_BIN_DIR:?TERVANE_BIN_DIR is not set}"
    src="${TERVANE_SOURCE_DIR:?TERVANE_SOURCE_DIR is not set}"
    exe="$bin/tervane.exe"
    probe="$bin/instance_probe.exe"
    local f
    for f in "$exe" "$probe"; do
        [[ -f "$f" ]] || { echo "$e2e_name: $f is missing" >&2; exit 1; }
    done

    # shellcheck source=scripts/wine-prefix.sh
    source "$src/scripts/wine-prefix.sh"
    base="$(mktemp -d "${TERVANE_TEST_RUN_DIR:-${TMPDIR:-/tmp}}/$2.XXXXXX")"
    tervane_prepare_prefix "$base/w" || exit 1

    background=()
    trap e2e_cleanup EXIT
    "$TERVANE_WINESERVER" -p
    "$TERVANE_WINE64" wineboot </dev/null >/dev/null 2>&1 || true

    # Documents of the prefix's user (a link into HOME): the catalog lives below it.
    docs=""
    local d
    for d in "$WINEPREFIX"/drive_c/users/*/Documents; do
        [[ "$d" == */Public/* ]] && continue
        docs="$(readlink -f "$d")"
    done
    catalog="$docs/Tervane/Backups"

    out="$base/out.txt"
    err="$base/err.txt"
    log="$base/log.txt"
    failures=0
}

e2e_cleanup() {
    local pid
    for pid in "${background[@]}"; do kill "$pid" 2>/dev/null; done
    "$TERVANE_WINESERVER" -k >/dev/null 2>&1
    "$TERVANE_WINESERVER" -w >/dev/null 2>&1
    if [[ "${TERVANE_KEEP_TEMP:-0}" == 1 ]]; then echo "kept $base" >&2; else rm -rf "$base"; fi
}

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A Linux path as the program sees it (Z: is the Linux root).
win() { local p="$1"; printf 'Z:%s' "${p//\//\\}"; }

# e2e_definition NAME ID ROOT: a plan definition (with its BOM) with one recursive watched
# root, the Linux folder ROOT.
e2e_definition() {
    printf '\xEF\xBB\xBF{\n  "name": "%s",\n  "planId": "%s",\n  "schemaVersion": 1,\n  "watchedRoots": [\n    {\n      "displayName": "Files",\n      "id": "root-01",\n      "path": "%s",\n      "recursive": true\n    }\n  ]\n}\n' \
        "$1" "$2" "$(win "$3" | sed 's/\\/\\\\/g')"
}

# tv ARGS...: runs tervane.exe; stdout in $out, log lines in $log, exit code in $rc.
tv() {
    rc=0
    WINEDEBUG=-all,warn+seh timeout 300 "$run" "$exe" "$@" </dev/null >"$out" 2>"$err" || rc=$?
    grep -a 'OutputDebugStringA' "$err" >"$log" || true
}

# e2e_wait SECONDS COMMAND...: polls until COMMAND succeeds; fails once SECONDS have passed.
e2e_wait() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# The state of the running instance's window as the probe sees it (none, hidden, visible).
state() { "$run" "$probe" state </dev/null 2>/dev/null | tr -d '\r'; }

# e2e_start_instance: starts tervane.exe /startintray in the background ($instance), its
# output in $base/instance.out and .err, and waits for its window.
e2e_start_instance() {
    WINEDEBUG=-all,warn+seh "$run" "$exe" /startintray </dev/null >"$base/instance.out" 2>"$base/instance.err" &
    instance=$!
    background+=("$instance")
    "$run" "$probe" wait 60000 </dev/null >/dev/null 2>&1 || fail "the instance started in the tray has no window"
}

e2e_logged() { grep -a 'OutputDebugStringA' "$base/instance.err" | grep -qF -- "$1"; }
# instance_log TEXT [SECONDS]: waits until the running instance has logged TEXT.
instance_log() { e2e_wait "${2:-120}" e2e_logged "$1"; }

# e2e_stop_instance: asks the running instance to exit and waits for its exit code, 0.
e2e_stop_instance() {
    "$run" "$probe" exit 60000 </dev/null >/dev/null 2>&1 || fail "the running instance did not exit"
    local irc=0
    wait "$instance" || irc=$?
    [[ "$irc" == 0 ]] || fail "the running instance exited with $irc"
}

# e2e_finish: the outcome of the script, as its exit code.
e2e_finish() {
    if ((failures > 0)); then
        echo "$e2e_name: $failures check(s) failed" >&2
        exit 1
    fi
    echo "$e2e_name: all checks passed"
}
