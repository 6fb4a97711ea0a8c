#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of the editor, and how long it takes to open.
#
#   tools/render_editor.sh            editor at 1300x650, 1200x600 and 2200x1100,
#                                     drawn headless into out/editor_<w>x<h>.png;
#                                     prints the open time of a first and a second
#                                     editor (the second reuses the decoded images)
#   tools/render_editor.sh standalone also starts the standalone program under Xvfb
#                                     and saves the screen to out/standalone.png
#
# Needs the Debug build (build/debug); the standalone picture needs xvfb, xauth
# and imagemagick (apt-get install -y xvfb xauth imagemagick).
set -euo pipefail

cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/debug}
OUT=$(pwd)/out
mkdir -p "$OUT"

VANTOR_EDITOR_SNAPSHOT_DIR="$OUT" env -u DISPLAY "$BUILD/tests/vantor_tests" \
    --gtest_filter='EditorSnapshots.*' --gtest_also_run_disabled_tests
ls -l "$OUT"/editor_*.png

if [[ "${1:-}" == "standalone" ]]; then
    APP="$BUILD/Vantor_artefacts/Debug/Standalone/Vantor"
    # A throw-away HOME, so the standalone settings file and the preset folder
    # of the person running this stay untouched.
    HOME_DIR=$(mktemp -d)
    HOME="$HOME_DIR" xvfb-run -a -s "-screen 0 1400x760x24" bash -c "
        '$APP' &
        app=\$!
        sleep \${STANDALONE_WAIT:-15}
        import -window root '$OUT/standalone.png'
        kill \$app
        wait \$app 2>/dev/null || true
    "
    rm -rf "$HOME_DIR"
    ls -l "$OUT/standalone.png"
fi
