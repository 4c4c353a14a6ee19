#!/usr/bin/env bash
# Automatic snapshots in the running program: with the debounce times set small through
# the settings, on three cataloged file-change plans (made by app_tests' fixture maker):
#   - a plan changed while the program was closed gets one snapshot after start, an
#     unchanged one none;
#   - one burst of writes gives one snapshot; writes under the repository data folder, to
#     excluded files and inside excluded folders give none;
#   - after one of two roots is deleted the other still triggers, and the process stays idle.
# The scheduler ticks every 30 s, so this takes about two minutes.
# The program runs in a prefix of its own: the single-instance mutex and the catalog are
# per prefix, and other tests run the application object at the same time.
set -euo pipefail

src="${TERVANE_SOURCE_DIR:?TERVANE_SOURCE_DIR is not set}"
bin="${TERVANE_BIN_DIR:?TERVANE_BIN_DIR is not set}"
if [[ -z "${DISPLAY:-}" ]]; then
    echo "auto_snapshot: DISPLAY is not set (the program needs a window)" >&2
    exit 1
fi

# A short folder: Wine's socket path must stay within 107 characters.
work="$(mktemp -d /tmp/tv-as.XXXXXX)"
pid=""
cleanup() {
    if [[ -n "${TERVANE_WINESERVER:-}" && -n "${WINEPREFIX:-}" ]]; then
        "$TERVANE_WINESERVER" -k 2>/dev/null || true
        "$TERVANE_WINESERVER" -w 2>/dev/null || true
    fi
    [[ -n "$pid" ]] && wait "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

unset TMPDIR
# shellcheck source=scripts/wine-prefix.sh
source "$src/scripts/wine-prefix.sh"
tervane_prepare_prefix "$work/wine" >/dev/null
"$TERVANE_WINESERVER" -p

fx="$work/fx"
mkdir -p "$fx"
winfx="Z:${fx//\//\\}"
TERVANE_AUTOSNAP_DIR="$winfx" "$TERVANE_WINE64" "$bin/app_tests.exe" --gtest_color=no \
    --gtest_filter=AutoSnapshotFixture.Make >"$work/fixture.log" 2>&1 || {
    cat "$work/fixture.log"
    exit 1
}
if ! grep -q "\[  PASSED  \] 1 test" "$work/fixture.log" || grep -q "SKIPPED" "$work/fixture.log"; then
    cat "$work/fixture.log"
    echo "auto_snapshot: the fixture was not made" >&2
    exit 1
fi

key='HKCU\Software\Tervane\Tervane\AiDebounce'
"$TERVANE_WINE64" reg add "$key" /v QuietMs /t REG_DWORD /d 1000 /f >/dev/null 2>&1
"$TERVANE_WINE64" reg add "$key" /v MaxMs /t REG_DWORD /d 60000 /f >/dev/null 2>&1
"$TERVANE_WINE64" reg add "$key" /v CooldownMs /t REG_DWORD /d 1000 /f >/dev/null 2>&1

catalog_file() { find "$HOME" "$WINEPREFIX/drive_c/users" -name "AUTOSNAP-$1.json" -path "*Tervane*Backups*" 2>/dev/null | head -n 1; }
# A member of the manager copy's "schedule" object (2-space indented, one member a line).
schedule_field() {
    local f
    f="$(catalog_file "$1")"
    [[ -n "$f" ]] || return 0
    awk -v key="\"$2\"" '
        /"schedule": *\{/ { inside = 1; next }
        inside && /^ *\}/ { exit }
        inside && index($0, key ":") { sub(/^[^:]*: *"/, ""); sub(/",? *\r?$/, ""); print; exit }
    ' "$f"
}
last_result() { schedule_field "$1" lastResult; }
last_fire() { schedule_field "$1" lastFireUtc; }
failures=0
expect() {  # expect WHAT ACTUAL WANTED
    if [[ "$2" == "$3" ]]; then
        echo "ok: $1 ($2)"
    else
        echo "FAILED: $1: got '$2', wanted '$3'"
        failures=$((failures + 1))
    fi
}
# Waits up to $1 seconds for a command to succeed.
wait_for() {
    local limit="$1"; shift
    local end=$((SECONDS + limit))
    while ((SECONDS < end)); do
        if "$@"; then return 0; fi
        sleep 0.5
    done
    return 1
}
cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }

for p in changed unchanged burst; do
    repo="$p/repo"
    [[ "$p" == unchanged ]] && repo="unchanged/src/backup"
    ln -s "$fx/$repo" "$fx/$p-repo"
done
snapshots() { find "$fx/$1-repo/.tervane/snapshots" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | wc -l; }

"$TERVANE_WINE64" "$bin/tervane.exe" /startintray >"$work/program.log" 2>&1 &
pid=$!
started=$SECONDS

# Watchers are armed and the start-up checks run right after start.
sleep 6
for i in $(seq 1 30); do printf 'write %d\n' "$i" >"$fx/burst/src/burst$((i % 5)).txt"; done
printf 'x' >"$fx/unchanged/src/scratch.tmp"
printf 'x' >"$fx/unchanged/src/node_modules/pkg/index.txt"
mkdir -p "$fx/unchanged/src/backup/.tervane/objects/zz"
printf 'x' >"$fx/unchanged/src/backup/.tervane/objects/zz/not-an-object.txt"

# The first scheduler tick comes 30 s after start.
# The snapshot folder appears before the program records the run in the catalog: wait for both.
more_than_one() {
    [[ "$(snapshots changed)" -ge 2 && "$(snapshots burst)" -ge 2 &&
       "$(last_result changed)" == ok && "$(last_result burst)" == ok ]]
}
wait_for 60 more_than_one || true
expect "changed while closed: one snapshot after start" "$(snapshots changed)" 2
expect "one burst of writes: one snapshot" "$(snapshots burst)" 2
expect "unchanged plan, writes only to excluded and repository items: no snapshot" "$(snapshots unchanged)" 1
expect "recorded result of the changed plan" "$(last_result changed)" ok
expect "recorded result of the burst plan" "$(last_result burst)" ok
expect "no run recorded for the unchanged plan" "$(last_result unchanged)" ""

# One of the burst plan's two roots goes away; the process must stay idle. (A plan with a
# missing root cannot be snapshotted, so its runs from now on record a failure.)
rm -rf "$fx/burst/src2"
sleep 2
before="$(cpu_ticks)"
sleep 5
used=$(( $(cpu_ticks) - before ))
expect "idle after a root was deleted (CPU ticks in 5 s below 100)" "$((used < 100))" 1

# Let the second tick pass (it may run the plan for the deletion), then the remaining root
# must still trigger a run at the third.
while (( SECONDS - started < 65 )); do sleep 1; done
fired_before="$(last_fire burst)"
printf 'after the other root went away\n' >"$fx/burst/src/after.txt"
fired_again() { [[ "$(last_fire burst)" != "$fired_before" ]]; }
wait_for 45 fired_again || true
expect "the remaining root still triggers a run" "$([[ "$(last_fire burst)" != "$fired_before" ]] && echo yes || echo no)" yes
expect "still one snapshot for the changed plan" "$(snapshots changed)" 2
expect "still none for the unchanged plan" "$(snapshots unchanged)" 1
kill -0 "$pid" 2>/dev/null && alive=yes || alive=no
expect "the program is still running" "$alive" yes

if ((failures > 0)); then
    echo "--- program output"; cat "$work/program.log"
    exit 1
fi
echo "auto_snapshot: all checks passed"
