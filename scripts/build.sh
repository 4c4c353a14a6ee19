#!/usr/bin/env bash
# Installs what is missing, configures (build/, Release) and builds everything,
# or only the targets named: bash scripts/build.sh [target...]
# Environment: TERVANE_BUILD_DIR (default <repo>/build), TERVANE_BUILD_JOBS
# (default: number of cores), TERVANE_SKIP_SETUP=1 to skip the package check,
# TERVANE_CONFIGURE_ONLY=1 to stop after configuring.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${TERVANE_BUILD_DIR:-$root/build}"
jobs="${TERVANE_BUILD_JOBS:-$(nproc)}"

if [[ "${TERVANE_SKIP_SETUP:-0}" != 1 ]]; then
    bash "$root/scripts/setup.sh"
fi

cmake -S "$root" -B "$build_dir" -G "Unix Makefiles" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-toolchain.cmake"
if [[ "${TERVANE_CONFIGURE_ONLY:-0}" == 1 ]]; then
    exit 0
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build_dir" -j"$jobs" "${targets[@]}"
