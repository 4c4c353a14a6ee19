#!/usr/bin/env bash
# The command line end to end: the real tervane.exe as a user or a script starts it, with
# its exit codes, its console output, its log lines (the debugger output, which Wine prints
# on standard error with WINEDEBUG=warn+seh) and the files it leaves on disk.
#
# It runs in a Wine prefix of its own: other test programs of the run start the program's
# application object too, and they would share the single-instance mutex and the catalog in
# Documents with it.
set -uo pipefail

# The ANSI code page follows the locale: pinned, so the listing's bytes are known (1252).
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# shellcheck source=tests/e2e/lib/e2e-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/e2e-common.sh"
e2e_setup command_line cli

data="$base/data"

# A log text as Wine prints it in the debugger output (backslashes doubled).
dbg() { local t="$1"; printf '%s' "${t//\\/\\\\}"; }

# tv_without_display ARGS...: tv with no X display at all.
tv_without_display() {
    rc=0
    env -u DISPLAY WINEDEBUG=-all,warn+seh timeout 300 "$run" "$exe" "$@" </dev/null >"$out" 2>"$err" || rc=$?
    grep -a 'OutputDebugStringA' "$err" >"$log" || true
}
expect_rc() { [[ "$rc" == "$1" ]] || fail "$2: exit code $rc, expected $1"; }
expect_log() { grep -qF -- "$(dbg "$1")" "$log" || { fail "$2: no log line '$1'"; cat "$log" >&2; }; }
manifests() { find "$1/.tervane/snapshots" -name manifest.json 2>/dev/null | wc -l; }
catalog_sum() { (cd "$catalog" 2>/dev/null && sha256sum -- * 2>/dev/null) || true; }

# ---- Plans ----------------------------------------------------------------------------------
# plan FILE NAME ID ROOT: a definition file with one recursive watched root.
plan() {
    mkdir -p "$(dirname "$1")"
    e2e_definition "$2" "$3" "$4" >"$1"
}
mkdir -p "$data/files/sub" "$data/other"
printf 'alpha\r\n' >"$data/files/a.txt"
printf 'beta' >"$data/files/sub/b.bin"
printf 'other' >"$data/other/o.txt"
dirA="$data/Plan One"
defA="$dirA/Plan One.zbd.json"
dirB="$data/Cafe Plan"
defB="$dirB/Cafe Plan.ZBD.JSON"
dirC="$data/Gone"
defC="$dirC/Gone.zbd.json"
plan "$defA" "Plan One" "11111111-1111-1111-1111-111111111111" "$data/files"
plan "$defB" "Café" "22222222-2222-2222-2222-222222222222" "$data/other"
plan "$defC" "Gone" "33333333-3333-3333-3333-333333333333" "$data/no such folder"
mkdir -p "$data/Broken"
printf '{ "name": "Broken", "watchedRoots": [' >"$data/Broken/Broken.zbd.json"
wA="$(win "$defA")"
wB="$(win "$defB")"

# ---- /listplans without plans ------------------------------------------------------------------
tv /listplans
expect_rc 0 "listplans, no plans"
printf 'No Tervane plans are cataloged.\r\n' | cmp -s - "$out" || { fail "listplans, no plans: output"; od -c "$out" | head >&2; }

# ---- A table of command lines (first starts; the silent switch ends each one) ----------------
# row EXIT LOG ARGS...: the exit code and a log line of one command line.
row() {
    local want="$1" text="$2"
    shift 2
    tv "$@"
    expect_rc "$want" "tervane $*"
    [[ -z "$text" ]] || expect_log "$text" "tervane $*"
}
row 2 "Invalid command line arguments." /silent /snapshot
row 2 "Invalid command line arguments." /OPEN -SILENT
row 2 "Invalid command line arguments." /quicksnapshot --silent
row 2 "Snapshot command is missing a plan definition path." /silent /snapshot ""
row 2 "Quick snapshot command is missing a plan subfolder name." -QuickSnapshot "" --Silent
row 0 "Unrecognized command-line argument: bogus" /silent bogus more
row 0 "Unrecognized command-line argument: $(win "$data/notes.json")" "$(win "$data/notes.json")" /silent
row 1 "No cataloged backup plan matches subfolder 'Plan One'." /silent /quicksnapshot "Plan One"
row 1 "The backup definition was not found" /silent /open "$(win "$data/missing.zbd.json")"
[[ -z "$(ls -A "$catalog" 2>/dev/null)" ]] || fail "the failed command lines cataloged something"
# A bare definition path opens (and catalogs) the plan; so does /open, in any letter case.
row 0 "Opening plan: Plan One" "$wA" /silent
row 0 "Opening plan: " -Open "$wB" /SILENT
[[ "$(ls "$catalog" | wc -l)" == 2 ]] || fail "opening two plans should catalog two: $(ls "$catalog")"

# ---- /listplans with two plans: exact text, ANSI code page, CRLF; the catalog is unchanged ----
before="$(catalog_sum)"
expected="$base/expected.txt"
{
    printf 'PlanName\tDisplayName\tDefinitionPath\r\n'
    printf 'Cafe Plan\tCafé\t%s\r\n' "$wB"
    printf 'Plan One\tPlan One\t%s\r\n' "$wA"
} | iconv -f UTF-8 -t CP1252 >"$expected"
for spelling in /listplans --LISTPLANS "-listplans extra /silent"; do
    # shellcheck disable=SC2086
    tv $spelling
    expect_rc 0 "tervane $spelling"
    cmp -s "$expected" "$out" || { fail "tervane $spelling: output differs"; od -c "$out" | head -20 >&2; }
done
[[ "$(catalog_sum)" == "$before" ]] || fail "listplans changed the catalog"

# ---- /silent /snapshot: waits for the job; the exit code is its outcome ------------------------
ready="$base/watch.ready"
"$run" "$probe" watch 120000 "$(win "$ready")" >"$base/watch.txt" 2>/dev/null </dev/null &
watcher=$!
background+=("$watcher")
e2e_wait 60 test -f "$ready" || true
row 0 "Snapshot finished: one two," /SNAPSHOT "$wA" one /Silent two
wait "$watcher"
[[ "$(tr -d '\r' <"$base/watch.txt")" == "seen=1 visible=0" ]] || fail "silent snapshot: window $(cat "$base/watch.txt")"
[[ "$(manifests "$dirA")" == 1 ]] || fail "silent snapshot: $(manifests "$dirA") manifests, expected 1"
manifest="$(find "$dirA/.tervane/snapshots" -name manifest.json | head -1)"
grep -q '"label": "one two"' "$manifest" 2>/dev/null || fail "silent snapshot: label not 'one two' in $manifest"

row 0 "No changes detected since the previous snapshot." -take-snapshot "$wA" --silent
[[ "$(manifests "$dirA")" == 1 ]] || fail "unchanged snapshot wrote a manifest"
# The snapshot summaries stay beside the snapshots, so that the next run reads no manifest again.
grep -q '"snapshots"' "$dirA/.tervane/snapshot-summaries.json" 2>/dev/null || fail "silent snapshot: no summary cache"
# A silent run reads only what its own snapshot needs: not the snapshots of the other cataloged plan.
brokenB="$dirB/.tervane/snapshots/2020-01-01T00-00-00.000Z"
mkdir -p "$brokenB"
printf '{ "entries": [' >"$brokenB/manifest.json"
row 0 "No changes detected since the previous snapshot." /silent /snapshot "$wA"
if grep -qF "Skipping snapshot '2020-01-01T00-00-00.000Z'" "$log"; then fail "a silent snapshot read another plan's snapshots"; fi
rm -rf "$brokenB"
row 1 "Failed to open the requested backup plan for snapshot." /silent /snapshot "$(win "$data/Broken/Broken.zbd.json")"
# The job itself fails (its folder is gone): the process waited for it and says so.
row 1 "Watched root '$(win "$data/no such folder")' does not exist." /silent /snapshot "$(win "$defC")"
[[ "$(manifests "$dirC")" == 0 ]] || fail "the failed snapshot wrote a manifest"

# A silent run shows no box: a failure that would show one is logged and ends the run with 1
# (a hang would end in the time limit instead). Here the repository's data folder is taken by a file.
dirD="$data/Taken"
defD="$dirD/Taken.zbd.json"
plan "$defD" "Taken" "44444444-4444-4444-4444-444444444444" "$data/files"
printf 'in the way' >"$dirD/.tervane"
row 1 "Failed to create directory '$(win "$dirD/.tervane")' (error 183)." /silent /snapshot "$(win "$defD")"
[[ "$(cat "$dirD/.tervane")" == "in the way" ]] || fail "the file in the data folder's place was changed"

# A definition nested 50,000 deep is refused as a broken one, and the process ends.
mkdir -p "$data/Deep"
{
    printf '{"name": "Deep", "x": '
    head -c 50000 /dev/zero | tr '\0' '['
    head -c 50000 /dev/zero | tr '\0' ']'
    printf ', "watchedRoots": []}'
} >"$data/Deep/Deep.zbd.json"
row 1 "Failed to parse backup definition '$(win "$data/Deep/Deep.zbd.json")'." /silent /snapshot "$(win "$data/Deep/Deep.zbd.json")"

# Files that can never be read (names Windows cannot hold, a pipe) are skipped at once, each
# with its reason, and not reported as files being modified.
odd="$data/odd"
mkdir -p "$odd"
printf 'plain' >"$odd/plain.txt"
for name in 'what?.txt' 'angle<s>.txt' 'back\slash'; do printf 'x' >"$odd/$name"; done
mkfifo "$odd/pipe"
dirE="$data/Odd"
plan "$dirE/Odd.zbd.json" "Odd" "55555555-5555-5555-5555-555555555555" "$odd"
row 0 "Skipped 4 file(s) that cannot be read (see the log)." /silent /snapshot "$(win "$dirE/Odd.zbd.json")"
for name in 'what?.txt' 'angle<s>.txt' 'back\slash'; do
    expect_log "Skipped (cannot be read): $(win "$odd/$name") (its name holds characters that Windows file names cannot hold)" "odd names"
done
expect_log "Skipped (cannot be read): $(win "$odd/pipe") (it is not a regular file but a pipe, socket or device)" "a pipe"
if grep -aq "Skipped (in flight)" "$log"; then fail "files that cannot be read were reported as being modified"; grep -a "in flight" "$log" >&2; fi
grep -q '"relativePath": "plain.txt"' "$(find "$dirE/.tervane/snapshots" -name manifest.json | head -1)" 2>/dev/null ||
    fail "the readable file beside them was not recorded"

# No display: no window can be made. The run ends cleanly with 1 and says why.
tv_without_display /silent /snapshot "$wA"
expect_rc 1 "silent snapshot without a display"
expect_log "Failed to create the main window." "silent snapshot without a display"
if grep -aq "page fault\|Unhandled" "$err"; then fail "silent snapshot without a display crashed"; grep -a "fault" "$err" >&2; fi
[[ "$(manifests "$dirA")" == 1 ]] || fail "the run without a display took a snapshot"

# ---- A running instance: forwarding, listing beside it -----------------------------------------
e2e_start_instance
[[ "$(state)" == hidden ]] || fail "/startintray: window is $(state), expected hidden"

before="$(catalog_sum)"
tv /listplans
expect_rc 0 "listplans beside a running instance"
head -n 1 "$out" | cmp -s - <(printf 'PlanName\tDisplayName\tDefinitionPath\r\n') || fail "listplans beside a running instance: header"
[[ "$(catalog_sum)" == "$before" ]] || fail "listplans beside a running instance changed the catalog"

printf 'changed\r\n' >>"$data/files/a.txt"
tv /quicksnapshot "Plan One" forwarded run
expect_rc 0 "forwarded /quicksnapshot"
has_manifests() { [[ "$(manifests "$1")" == "$2" ]]; }
e2e_wait 240 has_manifests "$dirA" 2 || true
[[ "$(manifests "$dirA")" == 2 ]] || fail "the running instance took no snapshot for the forwarded command"
grep -lq '"label": "forwarded run"' "$dirA"/.tervane/snapshots/*/manifest.json || fail "forwarded snapshot label"
[[ "$(state)" == hidden ]] || fail "a forwarded snapshot brought the window up"
tv /open "$wB"
expect_rc 0 "forwarded /open"
is_state() { [[ "$(state)" == "$1" ]]; }
e2e_wait 120 is_state visible || true
[[ "$(state)" == visible ]] || fail "a forwarded /open did not show the running window"

# A silent snapshot forwarded to the instance waits for its outcome: the exit code says what
# became of the snapshot, not only that the request arrived.
printf 'again\r\n' >>"$data/files/a.txt"
tv /silent /quicksnapshot "Plan One" silent forward
expect_rc 0 "forwarded silent /quicksnapshot"
[[ "$(manifests "$dirA")" == 3 ]] || fail "the forwarded silent snapshot ended before its snapshot was written"
grep -lq '"label": "silent forward"' "$dirA"/.tervane/snapshots/*/manifest.json || fail "forwarded silent snapshot label"
tv /silent /snapshot "$wA"
expect_rc 0 "forwarded silent snapshot, nothing changed"
[[ "$(manifests "$dirA")" == 3 ]] || fail "a forwarded snapshot with nothing changed wrote a manifest"
tv /silent /snapshot "$(win "$defC")"
expect_rc 1 "forwarded silent snapshot that fails"
tv /silent /quicksnapshot "No Such Plan"
expect_rc 1 "forwarded silent snapshot of an unknown plan"
# A forwarded command that fails does not change the instance's own exit code (checked at its exit).
tv /open "$(win "$data/missing.zbd.json")"
expect_rc 0 "forwarded /open of a missing plan (delivered)"

e2e_stop_instance
e2e_logged "Snapshot finished: forwarded run," ||
    fail "the running instance did not log the forwarded snapshot"

# ---- No usable running instance ----------------------------------------------------------------
# fake_instance [window]: another "instance" holds the mutex until $stop appears.
marker="$base/fake.ready"
stop="$base/fake.stop"
fake_instance() {
    rm -f "$marker" "$stop"
    "$run" "$probe" fake "$(win "$marker")" "$(win "$stop")" "$@" </dev/null >/dev/null 2>&1 &
    fake=$!
    background+=("$fake")
    e2e_wait 120 test -f "$marker" || fail "the stand-in instance did not start"
}
# The mutex is held but no window ever appears: exit code 2.
fake_instance
tv /quicksnapshot "Plan One"
expect_rc 2 "second start without a window"
touch "$stop"
wait "$fake" 2>/dev/null
# The window exists but never answers: the command line is not delivered, exit code 1.
fake_instance window
tv /quicksnapshot "Plan One"
expect_rc 1 "second start whose window does not answer"
touch "$stop"
wait "$fake" 2>/dev/null
# The window takes the silent snapshot request, then goes away without an answer: exit code 1.
fake_instance vanishing
tv /silent /quicksnapshot "Plan One"
expect_rc 1 "silent snapshot forwarded to an instance that never answers"
touch "$stop"
wait "$fake" 2>/dev/null
[[ "$(manifests "$dirA")" == 3 ]] || fail "an undelivered command line took a snapshot"

e2e_finish
