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

# shellcheck source=tests/e2e/lib/e2e-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/e2e-common.sh"
e2e_setup catalog_not_ready cat

# A catalog copy's bytes, or "missing".
copy_sum() { if [[ -f "$catalog/$1.json" ]]; then sha256sum <"$catalog/$1.json"; else echo missing; fi; }

# plan NAME ID: a plan with its own data folder and definition file; prints the definition path.
plan() {
    local dir="$base/data/$1"
    mkdir -p "$dir/files"
    printf '%s\r\n' "$1" >"$dir/files/$1.txt"
    e2e_definition "$1" "$2" "$dir/files" >"$dir/$1.zbd.json"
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
e2e_start_instance
e2e_logged "The plan catalog could not be read" ||
    fail "the instance did not say that it could not read the catalog"

# ---- The folder is back; plans are opened through the running instance ------------------------
rm -f "$docs/Tervane"
mv "$docs/Tervane.away" "$docs/Tervane"
wait_log() { instance_log "$1" || fail "the instance never logged '$1'"; }
tv /open "$(win "$defA")"
[[ "$rc" == 0 ]] || fail "forwarded /open of a cataloged plan: exit code $rc"
wait_log "Opening plan: Alpha"
tv /open "$(win "$defD")"
[[ "$rc" == 0 ]] || fail "forwarded /open of a new plan: exit code $rc"
wait_log "Opening plan: Delta"
e2e_wait 60 test -f "$catalog/dddddddd-0000-0000-0000-000000000004.json" || true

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

e2e_stop_instance
[[ "$(find "$catalog" -name '*.json' | wc -l)" == 4 ]] || fail "the exit changed the catalog: $(ls "$catalog")"
[[ "$(copy_sum "$idB")" == "$sumB" ]] || fail "plan Bravo's copy changed at exit"

e2e_finish
