#!/usr/bin/env bash
# Snapshot benchmark. Everything lives in a temporary folder that is removed at the end.
#
#  1. A source-like tree (about 10,000 files, 150 MB): first snapshot, nothing changed, one
#     file changed; Tervane's engine against git and restic, plus the CNG hash rate alone.
#  2. Scale: 100,000 small files snapshotted by tervane.exe /silent /snapshot, with the wall
#     time and the peak resident size of the process, first and with nothing changed.
#  3. A growing store: the first snapshot of 3,000 new files of 10 KB into an empty store and
#     into one that already holds 1,000,000 objects (about 3,900 a folder).
#  4. A long-lived plan: 300 snapshots of a 20,000-file tree (299 copies of one manifest under
#     older ids, the newest with a folder of 100,000 files added) against a plan with that one
#     newest snapshot: the longest stall of the main window's UI thread for each operation
#     (ui_stall_bench.exe), and the wall time of a no-change tervane.exe /silent /snapshot.
#
#   bash bench/run.sh
# Environment:
#   TERVANE_BENCH_VARIANTS="before=DIR after=DIR"  builds to compare in one run, step by step
#       side by side; each DIR holds snapshot_bench.exe and tervane.exe. Default: this
#       tree, built here as "tervane".
#   TERVANE_BENCH_PARTS="source scale store longlived"  the parts to run (default all four)
#   TERVANE_BENCH_KEEP=1                           keeps the temporary folder
#   TERVANE_BENCH_LL="20000 100000 300"            the long-lived plan's tree files, wide
#                                                  folder files and snapshots (a quick try)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${TERVANE_BENCH_BUILD_DIR:-$root/build-bench}"
files_py="$root/bench/bench_files.py"
parts=" ${TERVANE_BENCH_PARTS:-source scale store longlived} "
has_part() { [[ "$parts" == *" $1 "* ]]; }

# ---- Tools: the build chain, Wine, Xvfb, git, restic, python3 -----------------
bash "$root/scripts/setup.sh"
need=()
for p in git restic python3; do command -v "$p" >/dev/null 2>&1 || need+=("$p"); done
if [[ ${#need[@]} -gt 0 ]]; then
    sudo_cmd=()
    [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

names=()
declare -A BIN
if [[ -n "${TERVANE_BENCH_VARIANTS:-}" ]]; then
    for v in $TERVANE_BENCH_VARIANTS; do
        names+=("${v%%=*}")
        BIN[${v%%=*}]="${v#*=}"
    done
else
    cmake -S "$root" -B "$build_dir" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-toolchain.cmake" -DTERVANE_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build_dir" --target snapshot_bench tervane ui_stall_bench -j"${TERVANE_BUILD_JOBS:-$(nproc)}" >/dev/null
    names=(tervane)
    BIN[tervane]="$build_dir/bin"
fi
exes=(snapshot_bench.exe tervane.exe)
has_part longlived && exes+=(ui_stall_bench.exe)
for n in "${names[@]}"; do
    for exe in "${exes[@]}"; do
        [[ -f "${BIN[$n]}/$exe" ]] || { echo "bench: ${BIN[$n]}/$exe is missing" >&2; exit 1; }
    done
done

# A short folder: Wine's socket path must stay within 107 characters.
work="$(mktemp -d /tmp/tv-bench.XXXXXX)"
# shellcheck source=scripts/wine-prefix.sh
source "$root/scripts/wine-prefix.sh"
cleanup() {
    set +e
    [[ -n "${TERVANE_WINESERVER:-}" && -d "${WINEPREFIX:-/nonexistent}" ]] && "$TERVANE_WINESERVER" -k >/dev/null 2>&1
    tervane_stop_xvfb
    if [[ "${TERVANE_BENCH_KEEP:-0}" == 1 ]]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
tervane_prepare_prefix "$work/wine" >/dev/null
tervane_start_xvfb "$work/xvfb.log"
"$TERVANE_WINESERVER" -p
"$TERVANE_WINE64" wineboot </dev/null >/dev/null 2>&1 || true
wine=("$TERVANE_WINE64")

winpath() { printf 'Z:%s' "${1//\//\\}"; }
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }
field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" <<<"$2"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
# init VARIANT DEFINITION REPOSITORY SOURCE
init_plan() {
    "${wine[@]}" "${BIN[$1]}/snapshot_bench.exe" init "$(winpath "$2")" "$(winpath "$3")" "$(winpath "$4")" >/dev/null
}
# driver_snapshot VARIANT DEFINITION: the engine's own time and the driver's peak working
# set in MB ("seconds mb"), printed by the driver.
driver_snapshot() {
    local out
    out="$("${wine[@]}" "${BIN[$1]}/snapshot_bench.exe" snapshot "$(winpath "$2")" | tr -d '\r')"
    echo "$1: $out" >&2
    printf '%s %s\n' "$(field seconds "$out")" "$(field peak_mb "$out")"
}
# program_snapshot VARIANT DEFINITION: tervane.exe /silent /snapshot; "seconds mb rc".
program_snapshot() {
    local out
    out="$(python3 "$files_py" measure "$work/program.out" "$work/program.err" \
        "${wine[@]}" "${BIN[$1]}/tervane.exe" /silent /snapshot "$(winpath "$2")")"
    echo "$1 tervane.exe: $out" >&2
    printf '%s %s %s\n' "$(field seconds "$out")" "$(field maxrss_mb "$out")" "$(field rc "$out")"
}

header() {  # header TITLE COLUMNS...
    local line="| $1 |" rule="|---|"
    shift
    for c in "$@"; do line+=" $c |"; rule+="---|"; done
    echo "$line"
    echo "$rule"
}

report="$work/report.md"
: >"$report"

# ---- 1. The source-like tree -------------------------------------------------------
if has_part source; then
    tree="$work/tree"
    python3 "$files_py" source "$tree"
    tree_mb="$(du -sb "$tree" | awk '{printf "%.1f", $1/1e6}')"
    tree_files="$(find "$tree" -type f | wc -l)"
    change_file="$(find "$tree" -name 'file00.cpp' | sort | head -n1)"
    [[ -n "$change_file" ]] || change_file="$(find "$tree" -type f -name '*.txt' | sort | head -n1)"
    declare -A T M
    for n in "${names[@]}"; do init_plan "$n" "$work/repo-$n/Bench.zbd.json" "$work/repo-$n" "$tree"; done
    for step in first nochange onechange; do
        [[ $step == onechange ]] && echo "// changed $(date +%s%N)" >>"$change_file"
        for n in "${names[@]}"; do
            read -r T[$n.$step] M[$n.$step] <<<"$(driver_snapshot "$n" "$work/repo-$n/Bench.zbd.json")"
        done
    done
    sed -i '$ d' "$change_file"

    big="$work/big.bin"
    head -c 268435456 /dev/urandom >"$big"
    hash_out="$("${wine[@]}" "${BIN[${names[0]}]}/snapshot_bench.exe" hash "$(winpath "$big")" | tr -d '\r')"
    cng_mbps="$(field mbps "$hash_out")"
    start="$(now)"; sha256sum "$big" >/dev/null; sha_s="$(elapsed "$start")"
    host_mbps="$(awk -v s="$sha_s" 'BEGIN { printf "%.1f", 268.435456 / s }')"
    rm -f "$big"

    declare -A G R
    git_dir="$work/git"
    gitc() { git --git-dir="$git_dir" --work-tree="$tree" -c user.name=bench -c user.email=bench@example.invalid "$@"; }
    gitc init -q
    export RESTIC_REPOSITORY="$work/restic" RESTIC_PASSWORD=bench RESTIC_CACHE_DIR="$work/restic-cache"
    restic init -q >/dev/null
    for step in first nochange onechange; do
        [[ $step == onechange ]] && echo "// changed $(date +%s%N)" >>"$change_file"
        start="$(now)"
        gitc add -A
        gitc commit -q -m "$step" >/dev/null 2>&1 || true  # nothing to commit is not an error here
        G[$step]="$(elapsed "$start")"
        start="$(now)"
        restic backup -q "$tree" >/dev/null
        R[$step]="$(elapsed "$start")"
    done

    {
        echo "Tree: $tree_files files, $tree_mb MB; $(nproc) cores; Wine $("${wine[@]}" --version 2>/dev/null || echo '?'); $(git --version); $(restic version | cut -d' ' -f1-2)"
        echo
        cols=()
        for n in "${names[@]}"; do cols+=("$n s"); done
        cols+=("git s" "restic s")
        for n in "${names[@]}"; do cols+=("$n/restic"); done
        for n in "${names[@]}"; do cols+=("$n MB"); done
        header step "${cols[@]}"
        for step in first nochange onechange; do
            case $step in first) name="first snapshot";; nochange) name="nothing changed";; onechange) name="one file changed";; esac
            line="| $name |"
            for n in "${names[@]}"; do line+=" ${T[$n.$step]} |"; done
            line+=" ${G[$step]} | ${R[$step]} |"
            for n in "${names[@]}"; do line+=" $(ratio "${T[$n.$step]}" "${R[$step]}") |"; done
            for n in "${names[@]}"; do line+=" ${M[$n.$step]:--} |"; done
            echo "$line"
        done
        echo
        echo "Hash alone (256 MB file): CNG SHA-256 under Wine $cng_mbps MB/s, sha256sum on the host $host_mbps MB/s."
        echo "Tervane seconds are the engine's time inside the process (Wine's start not counted); MB its peak working set (an older driver reports none)."
        echo
    } >>"$report"
    rm -rf "$git_dir" "$RESTIC_REPOSITORY" "$RESTIC_CACHE_DIR"
fi

# ---- 2. Scale: 100,000 small files through tervane.exe -----------------------------
if has_part scale; then
    many="$work/many"
    python3 "$files_py" many "$many" 100000
    declare -A S
    for n in "${names[@]}"; do init_plan "$n" "$work/many-$n/Many.zbd.json" "$work/many-$n" "$many"; done
    for step in first nochange; do
        for n in "${names[@]}"; do S[$n.$step]="$(program_snapshot "$n" "$work/many-$n/Many.zbd.json")"; done
    done
    {
        manifest="$(find "$work/many-${names[0]}/.tervane/snapshots" -name manifest.json | head -n1)"
        echo "Scale: 100,000 files of 100 to 3,000 bytes, through tervane.exe /silent /snapshot (wall time with Wine's start; peak resident size of the process); manifest $(du -b "$manifest" | awk '{printf "%.1f", $1/1e6}') MB."
        echo
        cols=()
        for n in "${names[@]}"; do cols+=("$n s" "$n MB" "$n exit"); done
        header step "${cols[@]}"
        for step in first nochange; do
            case $step in first) name="first snapshot";; nochange) name="nothing changed";; esac
            line="| $name |"
            for n in "${names[@]}"; do
                read -r s mb rc <<<"${S[$n.$step]}"
                line+=" $s | $mb | $rc |"
            done
            echo "$line"
        done
        echo
    } >>"$report"
    rm -rf "$many" "$work"/many-*
fi

# ---- 3. A store that has grown ------------------------------------------------------
if has_part store; then
    fresh="$work/fresh"
    python3 "$files_py" new "$fresh" 3000 10240
    full="$work/store-full"
    python3 "$files_py" fill "$full/.tervane/objects" 1000000
    declare -A E F
    for n in "${names[@]}"; do
        init_plan "$n" "$work/store-empty/Store.zbd.json" "$work/store-empty" "$fresh"
        read -r E[$n] _ <<<"$(driver_snapshot "$n" "$work/store-empty/Store.zbd.json")"
        rm -rf "$work/store-empty"
        init_plan "$n" "$full/Store.zbd.json" "$full" "$fresh"
        read -r F[$n] _ <<<"$(driver_snapshot "$n" "$full/Store.zbd.json")"
        # Back to the million objects alone for the next build.
        rm -rf "$full/.tervane/snapshots" "$full/.tervane/staging"
        find "$full/.tervane/objects" -name '*.tmp' -delete
        python3 "$files_py" unfill "$full/.tervane/objects" "$fresh"
    done
    {
        echo "Store: first snapshot of 3,000 new files of 10 KB (engine seconds), into an empty store and into one holding 1,000,000 objects."
        echo
        header build "empty store s" "full store s" "full/empty"
        for n in "${names[@]}"; do echo "| $n | ${E[$n]} | ${F[$n]} | $(ratio "${F[$n]}" "${E[$n]}") |"; done
        echo
    } >>"$report"
fi

# ---- 4. A long-lived plan -------------------------------------------------------------
if has_part longlived; then
    ll="$work/longlived"
    read -r ll_files ll_wide ll_snapshots <<<"${TERVANE_BENCH_LL:-20000 100000 300}"
    python3 "$files_py" tree "$ll/tree" "$ll_files"
    mkdir -p "$ll/extra"
    first="${names[0]}"
    # The long-lived plan: one real snapshot of the tree, 299 copies of it before it (298 here,
    # the newest comes last), then the newest with a folder of 100,000 files added.
    init_plan "$first" "$ll/long/Long.zbd.json" "$ll/long" "$ll/tree"
    driver_snapshot "$first" "$ll/long/Long.zbd.json" >/dev/null
    python3 "$files_py" history "$ll/long/.tervane/snapshots" $((ll_snapshots - 2))
    python3 "$files_py" wide "$ll/tree/wide" "$ll_wide"
    driver_snapshot "$first" "$ll/long/Long.zbd.json" >/dev/null
    newest="$(ls "$ll/long/.tervane/snapshots" | sort | tail -n1)"
    # The one-snapshot plan: the same newest snapshot, sharing the stored objects.
    init_plan "$first" "$ll/one/One.zbd.json" "$ll/one" "$ll/tree"
    mkdir -p "$ll/one/.tervane/snapshots"
    cp -al "$ll/long/.tervane/objects" "$ll/one/.tervane/objects"
    cp -r "$ll/long/.tervane/snapshots/$newest" "$ll/one/.tervane/snapshots/$newest"
    file_in_history='dir042\file07.txt'
    # The catalog lives in the Documents folder of the prefix's user (a link into HOME).
    catalog="$HOME/Tervane/Backups"
    for d in "$WINEPREFIX"/drive_c/users/*/Documents; do
        [[ "$d" == */Public/* ]] || catalog="$(readlink -f "$d")/Tervane/Backups"
    done

    # A copy of both plans for each build: the same snapshots (hard links), its own definitions.
    variant_plans() {  # variant_plans VARIANT -> $ll/v-VARIANT/{long,one}
        local v="$ll/v-$1" p
        rm -rf "$v"
        mkdir -p "$v"
        for p in long one; do
            cp -al "$ll/$p" "$v/$p"
            find "$v/$p" -maxdepth 2 -name '*.zbd.json' -exec cp {} {}.copy \; \
                -exec mv {}.copy {} \;
        done
    }
    silent_seconds() {  # silent_seconds VARIANT DEFINITION -> seconds (exit code checked)
        local out rc
        out="$(python3 "$files_py" measure "$work/program.out" "$work/program.err" \
            "${wine[@]}" "${BIN[$1]}/tervane.exe" /silent /snapshot "$(winpath "$2")")"
        echo "$1 silent $(basename "$2"): $out" >&2
        rc="$(field rc "$out")"
        [[ "$rc" == 0 ]] || echo "bench: exit code $rc" >&2
        field seconds "$out"
    }
    median3() { printf '%s\n' "$@" | sort -n | sed -n 2p; }
    declare -A L
    for n in "${names[@]}"; do
        variant_plans "$n"
        v="$ll/v-$n"
        rm -rf "$catalog"
        # Only the one-snapshot plan cataloged (its first run catalogs it).
        silent_seconds "$n" "$v/one/One.zbd.json" >/dev/null
        L[$n.silent_alone]="$(median3 "$(silent_seconds "$n" "$v/one/One.zbd.json")" \
            "$(silent_seconds "$n" "$v/one/One.zbd.json")" "$(silent_seconds "$n" "$v/one/One.zbd.json")")"
        # The long-lived plan's first run catalogs it beside the other.
        L[$n.silent_first]="$(silent_seconds "$n" "$v/long/Long.zbd.json")"
        for p in one long; do
            def="$v/$p/${p^}.zbd.json"
            L[$n.silent_$p]="$(median3 "$(silent_seconds "$n" "$def")" "$(silent_seconds "$n" "$def")" \
                "$(silent_seconds "$n" "$def")")"
        done
        for p in one long; do
            out="$("${wine[@]}" "${BIN[$n]}/ui_stall_bench.exe" "$(winpath "$v/$p/${p^}.zbd.json")" \
                "$(winpath "$ll/extra")" wide "$file_in_history" | tr -d '\r')"
            echo "$n ui $p:"$'\n'"$out" >&2
            while read -r line; do
                op="$(field op "$line")"
                [[ -n "$op" ]] || continue
                L[$n.$p.$op.stall]="$(field stall_ms "$line")"
                L[$n.$p.$op.done]="$(field done_ms "$line")"
            done <<<"$out"
        done
    done
    {
        echo "Long-lived plan: $ll_snapshots snapshots of a $ll_files-file tree (the newest with a folder of $ll_wide files added), against a plan holding only that newest snapshot. Stall: the longest wait of a WM_NULL ping sent to the main window every 10 ms (ms); done: until the outcome was shown and its background work had ended (ms). Dialogs take Wine about 2 s to show without a window manager, on both sides."
        echo
        cols=()
        for n in "${names[@]}"; do cols+=("$n one stall" "$n long stall" "$n long-one" "$n one done" "$n long done"); done
        header operation "${cols[@]}"
        for op in open create_snapshot_dialog click_snapshot click_snapshot_with_history restore_typing \
            backup_properties_add_folder select_wide_folder; do
            line="| $op |"
            for n in "${names[@]}"; do
                a="${L[$n.one.$op.stall]:--}"; b="${L[$n.long.$op.stall]:--}"
                line+=" $a | $b | $(awk -v a="$a" -v b="$b" 'BEGIN { if (a != "-" && b != "-") print b - a; else print "-" }') |"
                line+=" ${L[$n.one.$op.done]:--} | ${L[$n.long.$op.done]:--} |"
            done
            echo "$line"
        done
        echo
        echo "No-change tervane.exe /silent /snapshot, wall time with Wine's start (s, median of 3):"
        echo
        cols=()
        for n in "${names[@]}"; do cols+=("$n s"); done
        header run "${cols[@]}"
        for k in silent_alone:"one-snapshot plan, the only plan cataloged" silent_one:"one-snapshot plan, both cataloged" \
            silent_long:"long-lived plan, both cataloged" silent_first:"long-lived plan, its first run (one run)"; do
            line="| ${k#*:} |"
            for n in "${names[@]}"; do line+=" ${L[$n.${k%%:*}]:--} |"; done
            echo "$line"
        done
        echo
    } >>"$report"
fi

echo
cat "$report"
