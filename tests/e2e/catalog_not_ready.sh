#!/usr/bin/env bash
# The plan catalog when Documents is not ready at start-up, as a redirected Documents folder
# may not be at logon when the Start With Windows entry runs /startintray: the real tervane.exe
# starts in the tray with its catalog folder blocked, the folder comes back, and plans are then
# opened through the running instance. The catalog copies of the other plans (their schedules
# and cleanup rules) must all stay, and the catalog must work on in full.
#
# It runs in a Wine prefix of its own: the catalog in Documents and the single-instance mutex
# are the prefix's.
set -uo pipefail

run="${TERVANE_WINE_RUN:?TERVANE_WINE_RUN is not set}"
bin="${TERVANE_BIN_DIR:?TERVANE_BIN_DIR is not set}"
src="${TERVANE_SOURCE_DIR:?TERVANE_SOURCE_DIR is not set}"
exe="$bin/tervane.exe"
probe="$bin/instance_probe.exe"
for f in "$exe" "$probe"; do
    [[ -f "$f" ]] || { echo "catalog_not_ready: $f is missing" >&2; exit 1; }
done

# shellcheck source=scripts/wine-prefix.sh
source "$src/scripts/wine-prefix.sh"
base="$(mktemp -d "${TERVANE_TEST_RUN_DIR:-${TMPDIR:-/tmp}}/cat.XXXXXX")"
tervane_prepare_prefix "$base/w" || exit 1

instance=""
cleanup() {
    [[ -n "$instance" ]] && kill "$instance" 2>/dev/null
    "$TERVANE_WINESERVER" -k >/dev/null 2>&1
    "$TERVANE_WINESERVER" -w >/dev/null 2>&1
    if [[ "${TERVANE_KEEP_TEMP:-0}" == 1 ]]; then echo "kept $base" >&2; else rm -rf "$base"; fi
}
trap cleanup EXIT
"$TERVANE_WINESERVER" -p
"$TERVANE_WINE64" wineboot </dev/null >/dev/null 2>&1 || true

docs=""
for d in "$WINEPREFIX"/drive_c/users/*/Documents; do
    [[ "$d" == */Public/* ]] && continue
    docs="$(readlink -f "$d")"
done
catalog="$docs/Tervane/Backups"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
win() { local p="$1"; printf 'Z:%s' "${p//\//\\}"; }
tv() {
    rc=0
    WINEDEBUG=-all,warn+seh timeout 300 "$run" "$exe" "$@" </dev/null >"$base/out.txt" 2>"$base/err.txt" || rc=$?
}
# A catalog copy's bytes, or "missing".
copy_sum() { if [[ -f "$catalog/$1.json" ]]; then sha256sum <"$catalog/$1.json"; else echo missing; fi; }

bom=$'\xEF\xBB\xBF'
# plan NAME ID: a plan with its own data folder and definition file; prints the definition path.
plan() {
    local dir="$base/data/$1"
    mkdir -p "$dir/files"
    printf '%s\r\n' "$1" >"$dir/files/$1.txt"
    printf '%s{\n  "name": "%s",\n  "planId": "%s",\n  "schemaVersion": 1,\n  "watchedRoots": [\n    {\n      "displayName": "Files",\n      "id": "root-01",\n      "path": "%s",\n      "recursive": true\n    }\n  ]\n}\n' \
        "$bom" "$1" "$2" "$(win "$dir/files" | sed 's/\\/\\\\/g')" >"$dir/$1.zbd.json"
    printf '%s' "$dir/$1.zbd.json"
}
defA="$(plan Alpha aaaaaaaa-0000-0000-0000-000000000001)"
defB="$(plan Bravo bbbbbbbb-0000-0000-0000-000000000002)"
defC="$(plan Charlie cccccccc-0000-0000-0000-000000000003)"
defD="$(plan Delta dddddddd-0000-0000-0000-000000000004)"

# ---- Three cataloged plans; one with a schedule and cleanup rules of its own -----------------
for def in "$defA" "$defB" "$defC"; do
    tv /silent /open "$(win "$def")"
    [[ "$rc" == 0 ]] || fail "opening $def to catalog it: exit code $rc"
done
idB=bbbbbbbb-0000-0000-0000-000000000002
idC=cccccccc-0000-0000-0000-000000000003
[[ -f "$catalog/$idB.json" ]] || { fail "plan Bravo was not cataloged: $(ls "$catalog" 2>&1)"; exit 1; }
sed -i 's/"exists": false/"exists": true/; s/"enabled": false/"enabled": true/; s/"keepAllMinutes": 30/"keepAllMinutes": 99/' \
    "$catalog/$idB.json"
grep -q '"keepAllMinutes": 99' "$catalog/$idB.json" || fail "could not give plan Bravo its own cleanup rules"
sumB="$(copy_sum "$idB")"
sumC="$(copy_sum "$idC")"

# ---- Start in the tray while the catalog folder cannot be made --------------------------------
mv "$docs/Tervane" "$docs/Tervane.away"
printf 'not ready' >"$docs/Tervane"
WINEDEBUG=-all,warn+seh "$run" "$exe" /startintray </dev/null >"$base/instance.out" 2>"$base/instance.err" &
instance=$!
"$run" "$probe" wait 60000 </dev/null >/dev/null 2>&1 || fail "the instance started in the tray has no window"
grep -a 'OutputDebugStringA' "$base/instance.err" | grep -qF "The plan catalog could not be read" ||
    fail "the instance did not say that it could not read the catalog"

# ---- The folder is back; plans are opened through the running instance ------------------------
rm -f "$docs/Tervane"
mv "$docs/Tervane.away" "$docs/Tervane"
# wait_log TEXT: waits (with a deadline) until the instance has logged the text.
wait_log() {
    for _ in $(seq 1 600); do
        grep -a 'OutputDebugStringA' "$base/instance.err" | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    fail "the instance never logged '$1'"
}
tv /open "$(win "$defA")"
[[ "$rc" == 0 ]] || fail "forwarded /open of a cataloged plan: exit code $rc"
wait_log "Opening plan: Alpha"
tv /open "$(win "$defD")"
[[ "$rc" == 0 ]] || fail "forwarded /open of a new plan: exit code $rc"
wait_log "Opening plan: Delta"
for _ in $(seq 1 300); do [[ -f "$catalog/dddddddd-0000-0000-0000-000000000004.json" ]] && break; sleep 0.1; done

count="$(find "$catalog" -name '*.json' | wc -l)"
[[ "$count" == 4 ]] || fail "the catalog folder holds $count copies, expected 4: $(ls "$catalog")"
[[ "$(copy_sum "$idB")" == "$sumB" ]] || fail "plan Bravo's copy (schedule, cleanup rules) changed or went"
[[ "$(copy_sum "$idC")" == "$sumC" ]] || fail "plan Charlie's copy changed or went"

# A listing from a new process reads the catalog from disk: every plan is there.
tv /listplans
[[ "$rc" == 0 ]] || fail "listplans: exit code $rc"
for name in Alpha Bravo Charlie Delta; do
    grep -q "^$name"$'\t' "$base/out.txt" || fail "listplans does not list $name"
done

"$run" "$probe" exit 60000 </dev/null >/dev/null 2>&1 || fail "the running instance did not exit"
irc=0
wait "$instance" || irc=$?
instance=""
[[ "$irc" == 0 ]] || fail "the running instance exited with $irc"
[[ "$(find "$catalog" -name '*.json' | wc -l)" == 4 ]] || fail "the exit changed the catalog: $(ls "$catalog")"
[[ "$(copy_sum "$idB")" == "$sumB" ]] || fail "plan Bravo's copy changed at exit"

if ((failures > 0)); then
    echo "catalog_not_ready: $failures check(s) failed" >&2
    exit 1
fi
echo "catalog_not_ready: all checks passed"
