#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Regenerate every editor image under resources/images/ from the sources in
# tools/images/ (procedural 2.5D renders: numpy, scipy and Pillow from
# Debian's python3-numpy, python3-scipy and python3-pil; fonts from
# fonts-urw-base35 and fonts-dejavu).  Deterministic: fixed seeds, no
# network, no external assets.  Takes roughly ten CPU minutes, single
# threaded; run it with nice on a shared machine.
#
# Afterwards tools/contact_sheet.py and tools/mock_pages.py write
# out/contact_sheet.png and out/mock_*.png for a visual check.
set -e
cd "$(dirname "$0")/images"
PY=/usr/bin/python3
$PY placeholders.py          # a complete set first, in case a step fails
$PY knobs.py                 # three 120-frame knob strips
$PY controls.py              # lamps, toggles, footswitches, cabinet buttons
$PY icons.py                 # page buttons and logo
$PY amp_bg.py                # amp page background
$PY eq.py face bg sliders    # EQ face, EQ page background, fader strips
$PY pedals.py                # three pedals (on/off) and the pedals floor
$PY cab_bg.py                # cabinet page background
cd ..
$PY contact_sheet.py
$PY mock_pages.py
