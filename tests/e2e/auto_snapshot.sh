#!/usr/bin/env bash
# Automatic snapshots in the running program: with the debounce times set small through
# the settings, on three cataloged file-change plans (made by app_tests' fixture maker):
#   - a plan changed while the program was closed gets one snapshot after start, an
#     unchanged one none;
#   - one burst of writes gives one snapshot; writes under the repository data folder, to
#     excluded files and inside excluded folders give none;
#   - after one of two roots is deleted the other still triggers, and the process stays idle.
# The scheduler ticks every 30 s, so this takes about two minutes. Every check waits, with a
# deadline, for the state it checks.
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
# The file-change watchers listen through the Wine server, which watches each folder with
# inotify: a root is watched once the prefix's server holds an inotify watch on its inode.
wineserver_pid() {
    local p
    for p in /proc/[0-9]*; do
        [[ "$(readlink "$p/exe" 2>/dev/null)" == *wineserver* ]] || continue
        grep -qxF "WINEPREFIX=$WINEPREFIX" < <(tr '\0' '\n' <"$p/environ" 2>/dev/null) && { echo "${p#/proc/}"; return 0; }
    done
    return 1
}
roots_watched() {  # roots_watched FOLDER...
    local server fd info folder
    server="$(wineserver_pid)" || return 1
    info=""
    for fd in /proc/"$server"/fd/*; do
        [[ "$(readlink "$fd" 2>/dev/null)" == "anon_inode:inotify" ]] && info+="$(cat "/proc/$server/fdinfo/${fd##*/}" 2>/dev/null)"$'\n'
    done
    for folder in "$@"; do
        grep -q "inotify wd:[0-9]* ino:$(printf '%x' "$(stat -c %i "$folder")") " <<<"$info" || return 1
    done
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

# Unhandled exceptions are named in the program's output, which a failure prints.
WINEDEBUG="${WINEDEBUG:+$WINEDEBUG,}warn+seh" "$TERVANE_WINE64" "$bin/tervane.exe" /startintray >"$work/program.log" 2>&1 &
pid=$!

# Writes from here on are seen: every root of the three plans is watched.
wait_for 120 roots_watched "$fx/changed/src" "$fx/unchanged/src" "$fx/burst/src" "$fx/burst/src2" ||
    expect "the watchers hold every root" no yes
for i in $(seq 1 30); do printf 'write %d\n' "$i" >"$fx/burst/src/burst$((i % 5)).txt"; done
printf 'x' >"$fx/unchanged/src/scratch.tmp"
printf 'x' >"$fx/unchanged/src/node_modules/pkg/index.txt"
mkdir -p "$fx/unchanged/src/backup/.tervane/objects/zz"
printf 'x' >"$fx/unchanged/src/backup/.tervane/objects/zz/not-an-object.txt"

# The first scheduler tick comes 30 s after start. Each check waits for its own state: the
# snapshot folder appears before the run is recorded in the manager copy.
is_result() { [[ "$(last_result "$1")" == "$2" ]]; }
has_snapshots() { [[ "$(snapshots "$1")" -ge "$2" ]]; }
wait_for 180 has_snapshots changed 2 || true
wait_for 180 has_snapshots burst 2 || true
wait_for 60 is_result changed ok || true
wait_for 60 is_result burst ok || true
expect "changed while closed: one snapshot after start" "$(snapshots changed)" 2
expect "one burst of writes: one snapshot" "$(snapshots burst)" 2
expect "unchanged plan, writes only to excluded and repository items: no snapshot" "$(snapshots unchanged)" 1
expect "recorded result of the changed plan" "$(last_result changed)" ok
expect "recorded result of the burst plan" "$(last_result burst)" ok
expect "no run recorded for the unchanged plan" "$(last_result unchanged)" ""

# One of the burst plan's two roots goes away. Deleting its file is a change of the plan, so
# the next tick runs it, and that run fails: a plan with a missing root cannot be snapshotted.
fired_before="$(last_fire burst)"
rm -rf "$fx/burst/src2"
fired_after() { [[ "$(last_fire burst)" != "$1" ]]; }
failed_run() { [[ "$(last_result burst)" == failed* ]]; }
wait_for 180 fired_after "$fired_before" || true
wait_for 60 failed_run || true
expect "the deletion's run is recorded as failed" "$(failed_run && echo yes || echo no)" yes

# Between ticks the process stays idle.
before="$(cpu_ticks)"
sleep 5
used=$(( $(cpu_ticks) - before ))
expect "idle after a root was deleted (CPU ticks in 5 s below 100)" "$((used < 100))" 1

# The remaining root still triggers a run.
fired_deleted="$(last_fire burst)"
printf 'after the other root went away\n' >"$fx/burst/src/after.txt"
wait_for 180 fired_after "$fired_deleted" || true
expect "the remaining root still triggers a run" "$(fired_after "$fired_deleted" && echo yes || echo no)" yes
expect "still one snapshot for the changed plan" "$(snapshots changed)" 2
expect "still none for the unchanged plan" "$(snapshots unchanged)" 1
kill -0 "$pid" 2>/dev/null && alive=yes || alive=no
expect "the program is still running" "$alive" yes
if [[ "$alive" == no ]]; then
    code=0
    wait "$pid" || code=$?
    pid=""
    echo "the program ended with exit status $code (above 128: killed by signal $((code - 128)))"
fi

if ((failures > 0)); then
    echo "--- program output"; cat "$work/program.log"
    exit 1
fi
echo "auto_snapshot: all checks passed"
