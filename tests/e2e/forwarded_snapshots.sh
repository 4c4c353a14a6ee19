#!/usr/bin/env bash
# Snapshots that scripts start close together, and command lines handed to a running
# instance, end to end through the real tervane.exe: every start ends, with the exit code that
# matches what it wrote, and no instance is left behind.
#
# Each process's label names it, so the manifests tell which start wrote a snapshot. A start
# ends with 0 when it created its snapshot or found nothing changed (another start of the burst
# wrote one first), and with 1 when its snapshot failed or was ignored because that plan's
# snapshot was running; a 1 for a start whose snapshot was written is a fault.
set -uo pipefail

# shellcheck source=tests/e2e/lib/e2e-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/e2e-common.sh"
e2e_setup forwarded_snapshots fwd

data="$base/data"

bom=$'\xEF\xBB\xBF'
# plan NAME ID: a definition data/NAME/NAME.zbd.json watching data/NAME-files (four files).
plan() {
    local dir="$data/$1" files="$data/$1-files"
    mkdir -p "$dir" "$files"
    local i
    for i in 1 2 3 4; do printf 'file %s of %s\r\n' "$i" "$1" >"$files/f$i.txt"; done
    e2e_definition "$1" "$2" "$files" >"$dir/$1.zbd.json"
}
definition() { win "$data/$1/$1.zbd.json"; }
# labels_of NAME: the labels of the plan's manifests, one a line.
labels_of() {
    cat "$data/$1"/.tervane/snapshots/*/manifest.json 2>/dev/null | grep -a '"label":' | sed 's/.*"label": "\(.*\)",*/\1/'
}
plan P 11111111-1111-1111-1111-111111111111
plan Q 22222222-2222-2222-2222-222222222222

# ---- Silent snapshots started together ---------------------------------------------------------
# burst NAME PLAN...: one silent snapshot per plan named, all started at once, each labelled
# NAME-<k>; every start must end within the deadline, with an exit code matching the manifests.
burst=0
burst() {
    local name="$1"
    shift
    local plans=("$@") pids=() k
    burst=$((burst + 1))
    # Every plan has something to snapshot.
    local p
    for p in $(printf '%s\n' "${plans[@]}" | sort -u); do printf 'burst %s\r\n' "$burst" >>"$data/$p-files/f1.txt"; done
    for k in "${!plans[@]}"; do
        WINEDEBUG=-all "$run" "$exe" /silent /snapshot "$(definition "${plans[$k]}")" "$name-$k" \
            </dev/null >/dev/null 2>&1 &
        pids[$k]=$!
        background+=("${pids[$k]}")
    done
    # Poll: a start that has not ended by the deadline hangs.
    local deadline=$((SECONDS + 240)) running
    while :; do
        running=0
        for k in "${!pids[@]}"; do kill -0 "${pids[$k]}" 2>/dev/null && running=$((running + 1)); done
        ((running == 0 || SECONDS >= deadline)) && break
        sleep 0.2
    done
    local rcs=() rc
    for k in "${!pids[@]}"; do
        if kill -0 "${pids[$k]}" 2>/dev/null; then
            fail "$name: start $k (${plans[$k]}) did not end"
            kill "${pids[$k]}" 2>/dev/null
            rcs[$k]=hung
            continue
        fi
        rc=0
        wait "${pids[$k]}" || rc=$?
        rcs[$k]=$rc
    done
    echo "$name: exit codes ${rcs[*]} for plans ${plans[*]}" >&2
    local created wrote
    for p in $(printf '%s\n' "${plans[@]}" | sort -u); do
        created="$(labels_of "$p" | grep -c "^$name-")"
        ((created >= 1)) || fail "$name: no start wrote a snapshot of $p"
    done
    for k in "${!plans[@]}"; do
        wrote="$(labels_of "${plans[$k]}" | grep -cx "$name-$k")"
        case "${rcs[$k]}" in
            0) ;;  # created, or nothing changed after another start's snapshot (checked above)
            1) ((wrote == 0)) || fail "$name: start $k wrote its snapshot but ended with 1" ;;
            hung) ;;
            *) fail "$name: start $k ended with ${rcs[$k]}" ;;
        esac
    done
    [[ "$(state)" == none ]] || fail "$name: an instance is still there ($(state))"
}
burst two-of-one P P
burst five-of-one P P P P P
burst two-plans P Q
burst five-of-two P Q P Q P

# ---- A running instance ------------------------------------------------------------------------
e2e_start_instance

# A long history makes the work of a forwarded snapshot (opening and saving the plan reads
# every manifest) take longer than the few seconds the forwarding start waits for the delivery.
plan H 55555555-5555-5555-5555-555555555555
history="$data/H/.tervane/snapshots"
ids="$base/ids.txt"
awk 'BEGIN { for (k = 0; k < 6000; ++k) printf "2020-01-%02dT%02d-%02d-%02d.000Z\n", 1 + int(k / 86400), int(k / 3600) % 24, int(k / 60) % 60, k % 60 }' >"$ids"
mkdir -p "$history" && (cd "$history" && xargs mkdir -p <"$ids")
awk -v folder="$history" -v bom="$bom" '{
    entries = ""
    for (i = 0; i < 10; ++i)
        entries = entries sprintf("%s{\"hash\": \"sha256:%064d\", \"lastWriteUtc\": \"2020-01-01T00:00:00Z\", \"relativePath\": \"old\\\\f%02d.txt\", \"rootId\": \"root-01\", \"size\": 10, \"status\": \"unchanged\", \"type\": \"file\"}", i ? ", " : "", i, i)
    file = folder "/" $0 "/manifest.json"
    printf "%s{\"entries\": [%s], \"kind\": \"baseline\", \"label\": \"\", \"schemaVersion\": 1, \"snapshotId\": \"%s\", \"summary\": {\"files\": 10}}\n", bom, entries, $0 >file
    close(file)
}' "$ids"
rc=0
WINEDEBUG=-all timeout 300 "$run" "$exe" /silent /snapshot "$(definition H)" long history </dev/null >/dev/null 2>&1 || rc=$?
[[ "$rc" == 0 ]] || fail "a forwarded snapshot of a plan with a long history ended with $rc"
[[ "$(labels_of H | grep -cx 'long history')" == 1 ]] || fail "the forwarded snapshot of the long history was not written"

# A plan opened by a forwarded command line while the snapshot name is asked gets no snapshot:
# the request belongs to the plan that was open when it was made.
rc=0
WINEDEBUG=-all "$run" "$exe" /open "$(definition P)" </dev/null >/dev/null 2>&1 || rc=$?
[[ "$rc" == 0 ]] || fail "forwarded /open P ended with $rc"
instance_log "Opening plan: P" || fail "the instance did not open P"
printf 'for the dialog\r\n' >>"$data/P-files/f2.txt"
printf 'for the dialog\r\n' >>"$data/Q-files/f2.txt"
before_p="$(labels_of P | wc -l)"
before_q="$(labels_of Q | wc -l)"
"$run" "$probe" command 32776 </dev/null >/dev/null 2>&1 || fail "Create Snapshot could not be sent"
instance_log "Snapshot requested." || fail "Create Snapshot was not requested"
rc=0
WINEDEBUG=-all "$run" "$exe" /open "$(definition Q)" </dev/null >/dev/null 2>&1 || rc=$?
[[ "$rc" == 0 ]] || fail "forwarded /open Q ended with $rc"
instance_log "Opening plan: Q" || fail "the instance did not open Q while the name dialog ran"
"$run" "$probe" press "Create Snapshot" 1 60000 </dev/null >/dev/null 2>&1 || fail "the snapshot name dialog was not shown"
instance_log "Another backup plan was opened while the snapshot name was asked - no snapshot was started." ||
    fail "the snapshot asked for P did not say why it was not started"
[[ "$(labels_of Q | wc -l)" == "$before_q" ]] || fail "the snapshot asked for P was written into Q"
[[ "$(labels_of P | wc -l)" == "$before_p" ]] || fail "a snapshot of P was written after its plan was replaced"

e2e_stop_instance

e2e_finish
