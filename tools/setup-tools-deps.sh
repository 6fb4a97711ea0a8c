#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the Python tools need: model training, export
# and reports (tools/models), the synthetic DI and preset levelling, and the
# images. Quick when everything is already there; uses sudo only when not
# running as root. The tools run with Debian's interpreter, /usr/bin/python3.
set -euo pipefail

packages=(
    python3 python3-numpy python3-scipy python3-torch python3-matplotlib
    python3-pil gcc libopenblas0-serial
)
# ngspice is only needed for `circuits.py --check`; pass --with-ngspice.
if [ "${1:-}" = "--with-ngspice" ]; then
    packages+=(ngspice)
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
