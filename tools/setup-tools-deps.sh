#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the Python tools need: model training, export
# and reports (tools/models), the synthetic DI and preset levelling, and the
# images, through setup-deps.sh. The tools run with Debian's interpreter,
# /usr/bin/python3.
set -euo pipefail

packages=(
    python3 python3-numpy python3-scipy python3-torch python3-matplotlib
    python3-pil gcc libopenblas0-serial
)
# ngspice is only needed for `circuits.py --check`; pass --with-ngspice.
if [ "${1:-}" = "--with-ngspice" ]; then
    packages+=(ngspice)
fi

exec bash "$(dirname "$0")/setup-deps.sh" "${packages[@]}"
