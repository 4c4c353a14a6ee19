#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Quick when all
# are present already (one dpkg-query, no apt-get).
set -euo pipefail

packages=(
    # cross compiler (posix threads), MinGW headers and libraries, windres
    g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
    # build tools
    cmake make
    # third-party sources and headers built with the cross compiler
    nlohmann-json3-dev googletest
    # Wine and a virtual X server for the tests
    wine64 wine xvfb
    # libraries Wine's X11 driver loads at run time (only recommended by Wine,
    # so --no-install-recommends would leave them out)
    libxrender1 libxrandr2 libxcursor1 libxi6 libxinerama1 libxcomposite1
    libxfixes3 libxxf86vm1 libgnutls30
    # fonts for the prefix: Tahoma (Segoe UI substitute), DejaVu Sans Mono
    fonts-wine fonts-dejavu-core fontconfig
)

missing=()
for p in "${packages[@]}"; do
    status="$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)"
    [[ "$status" == ii* ]] || missing+=("$p")
done

if [[ ${#missing[@]} -eq 0 ]]; then
    echo "[tervane] setup: all ${#packages[@]} packages present"
    exit 0
fi

echo "[tervane] setup: installing ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    if command -v sudo >/dev/null 2>&1; then
        sudo_cmd=(sudo)
    else
        echo "[tervane] setup: not root and no sudo; install as root: ${missing[*]}" >&2
        exit 1
    fi
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
echo "[tervane] setup: done"
