#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the build and the tests need (NumPy and SciPy
# for the capture tool's tests), or the ones named on the command line. Quick
# when everything is already there; uses sudo only when not running as root.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache
    python3 juce-modules-source nlohmann-json3-dev libsamplerate0-dev libfftw3-dev
    libflac-dev libvorbis-dev libogg-dev libjack-jackd2-dev
    libgtest-dev libbenchmark-dev
    jackd2 xvfb xauth procps
    python3-numpy python3-scipy
)
# Other scripts (the Python tools' setup) pass their own list.
if [ $# -gt 0 ]; then
    packages=("$@")
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
