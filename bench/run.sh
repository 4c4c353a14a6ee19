#!/usr/bin/env bash
# Snapshot benchmark: Tervane's engine against git and restic on one generated,
# source-like tree (about 10,000 files and 150 MB), plus the CNG hash rate alone.
# Steps per tool: first snapshot, snapshot with nothing changed, snapshot after
# one file changed. Everything lives in a temporary folder that is removed at the end.
#   bash bench/run.sh            (TERVANE_BENCH_KEEP=1 keeps the folder)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${TERVANE_BENCH_BUILD_DIR:-$root/build-bench}"

# ---- Tools: the build chain, Wine, git, restic, python3 (tree generator) ----
bash "$root/scripts/setup.sh"
need=()
for p in git restic python3; do command -v "$p" >/dev/null 2>&1 || need+=("$p"); done
if [[ ${#need[@]} -gt 0 ]]; then
    sudo_cmd=()
    [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

# TERVANE_BENCH_DRIVER names a driver built already; otherwise it is built here.
driver="${TERVANE_BENCH_DRIVER:-}"
if [[ -z "$driver" ]]; then
    cmake -S "$root" -B "$build_dir" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-toolchain.cmake" -DTERVANE_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build_dir" --target snapshot_bench -j"$(nproc)" >/dev/null
    driver="$build_dir/bin/snapshot_bench.exe"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/tervane-bench.XXXXXXXX")"
# shellcheck source=scripts/wine-prefix.sh
source "$root/scripts/wine-prefix.sh"
cleanup() {
    set +e
    [[ -n "${TERVANE_WINESERVER:-}" && -d "${WINEPREFIX:-/nonexistent}" ]] && "$TERVANE_WINESERVER" -k >/dev/null 2>&1
    if [[ "${TERVANE_BENCH_KEEP:-0}" == 1 ]]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
tervane_prepare_prefix "$work/wine" >/dev/null
"$TERVANE_WINESERVER" -p
wine=("$TERVANE_WINE64")

# ---- The tree ---------------------------------------------------------------
tree="$work/tree"
python3 - "$tree" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(20250101)
words = [''.join(rng.choice('abcdefghijklmnopqrstuvwxyz_') for _ in range(rng.randint(2, 10))) for _ in range(3000)]
def text(size):
    out, n = [], 0
    while n < size:
        line = '    ' * rng.randint(0, 3) + ' '.join(rng.choice(words) for _ in range(rng.randint(3, 12))) + ';\n'
        out.append(line); n += len(line)
    return ''.join(out)
files = 0
total = 0
for a in range(40):
    for b in range(10):
        folder = os.path.join(root, f'module{a:02d}', f'part{b}')
        if b % 3 == 2:
            folder = os.path.join(folder, 'detail')
        os.makedirs(folder, exist_ok=True)
        for c in range(25):
            size = int(rng.lognormvariate(8.3, 0.9))
            data = text(size)
            with open(os.path.join(folder, f'file{c:02d}.{rng.choice(["cpp", "h", "txt", "md"])}'), 'w') as f:
                f.write(data)
            files += 1; total += len(data)
os.makedirs(os.path.join(root, 'assets'), exist_ok=True)
i = 0
while total < 150_000_000:
    size = rng.randint(1_000_000, 6_000_000)
    with open(os.path.join(root, 'assets', f'blob{i:03d}.bin'), 'wb') as f:
        f.write(rng.randbytes(size))
    files += 1; total += size; i += 1
print(f'tree: {files} files, {total / 1e6:.1f} MB', file=sys.stderr)
PY
tree_mb="$(du -sb "$tree" | awk '{printf "%.1f", $1/1e6}')"
tree_files="$(find "$tree" -type f | wc -l)"
change_file="$(find "$tree" -name 'file00.cpp' | sort | head -n1)"
[[ -n "$change_file" ]] || change_file="$(find "$tree" -type f -name '*.txt' | sort | head -n1)"
big="$work/big.bin"
head -c 268435456 /dev/urandom >"$big"

winpath() { printf 'Z:%s' "${1//\//\\}"; }
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }
field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" <<<"$2"; }

# ---- Tervane ---------------------------------------------------------------
repo="$work/tervane-repo"
"${wine[@]}" "$driver" init "$(winpath "$repo/Bench.zbd.json")" "$(winpath "$repo")" "$(winpath "$tree")" >/dev/null
declare -A T W
run_tervane() {  # step
    local start out
    start="$(now)"
    out="$("${wine[@]}" "$driver" snapshot "$(winpath "$repo/Bench.zbd.json")" | tr -d '\r')"
    W[$1]="$(elapsed "$start")"
    T[$1]="$(field seconds "$out")"
    echo "tervane $1: $out" >&2
}
run_tervane first
run_tervane nochange
echo "// changed $(date +%s%N)" >>"$change_file"
run_tervane onechange
hash_out="$("${wine[@]}" "$driver" hash "$(winpath "$big")" | tr -d '\r')"
cng_mbps="$(field mbps "$hash_out")"
start="$(now)"; sha256sum "$big" >/dev/null; sha_s="$(elapsed "$start")"
host_mbps="$(awk -v s="$sha_s" 'BEGIN { printf "%.1f", 268.435456 / s }')"
# Put the changed file back so that git and restic see the same starting tree.
sed -i '$ d' "$change_file"

# ---- git (separate git directory) -------------------------------------------
declare -A G
git_dir="$work/git"
gitc() { git --git-dir="$git_dir" --work-tree="$tree" -c user.name=bench -c user.email=bench@example.invalid "$@"; }
gitc init -q
run_git() {
    local start
    start="$(now)"
    gitc add -A
    gitc commit -q -m "$1" >/dev/null 2>&1 || true  # nothing to commit is not an error here
    G[$1]="$(elapsed "$start")"
}
run_git first
run_git nochange
echo "// changed $(date +%s%N)" >>"$change_file"
run_git onechange
sed -i '$ d' "$change_file"

# ---- restic (local repository) ----------------------------------------------
declare -A R
export RESTIC_REPOSITORY="$work/restic" RESTIC_PASSWORD=bench RESTIC_CACHE_DIR="$work/restic-cache"
restic init -q >/dev/null
run_restic() {
    local start
    start="$(now)"
    restic backup -q "$tree" >/dev/null
    R[$1]="$(elapsed "$start")"
}
run_restic first
run_restic nochange
echo "// changed $(date +%s%N)" >>"$change_file"
run_restic onechange

# ---- Table ------------------------------------------------------------------
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
mbps() { awk -v s="$1" -v m="$tree_mb" 'BEGIN { if (s > 0) printf "%.0f", m / s; else print "-" }'; }
echo
echo "Tree: $tree_files files, $tree_mb MB; $(nproc) cores; Wine $("${wine[@]}" --version 2>/dev/null || echo '?'); $(git --version); $(restic version | cut -d' ' -f1-2)"
printf '| %-22s | %12s | %12s | %12s | %8s | %8s | %11s | %14s |\n' step "tervane s" "tervane wall" "tervane MB/s" "git s" "restic s" "git/tervane" "restic/tervane"
printf '|%s|%s|%s|%s|%s|%s|%s|%s|\n' "------------------------" "--------------" "--------------" "--------------" "----------" "----------" "-------------" "----------------"
for step in first nochange onechange; do
    case $step in first) name="first snapshot";; nochange) name="nothing changed";; onechange) name="one file changed";; esac
    printf '| %-22s | %12s | %12s | %12s | %8s | %8s | %11s | %14s |\n' "$name" "${T[$step]}" "${W[$step]}" \
        "$(mbps "${T[$step]}")" "${G[$step]}" "${R[$step]}" "$(ratio "${G[$step]}" "${T[$step]}")" "$(ratio "${R[$step]}" "${T[$step]}")"
done
echo
echo "| hash alone (256 MB file)  | MB/s |"
echo "|---------------------------|------|"
echo "| CNG SHA-256 under Wine    | $cng_mbps |"
echo "| sha256sum (host)          | $host_mbps |"
echo
echo "tervane s: engine time inside the process; tervane wall: with Wine's process start."
echo "MB/s: tree size / engine time (every admitted file is read and hashed in every snapshot)."
