#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of the editor, and how long it takes to open.
#
#   tools/render_editor.sh            every page at 1200x600, 1300x650, 1500x750
#                                     and 2200x1100, drawn headless into
#                                     out/editor/page-<page>-<w>x<h>.png; prints
#                                     the open time of a first and a second editor
#                                     (the second reuses the decoded images)
#   tools/render_editor.sh readme     also refreshes the README's pictures
#                                     (docs/images/editor-<page>.jpg, 1300x650)
#   tools/render_editor.sh standalone also starts the standalone program under Xvfb
#                                     and saves the screen to out/standalone.png
#
# Needs the Debug build (build/debug); the README pictures need Pillow
# (python3-pil), the standalone picture xvfb, xauth and imagemagick.
set -euo pipefail

cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/debug}
OUT=$(pwd)/out
mkdir -p "$OUT/editor"

VANTOR_RENDER_PAGES="$OUT/editor" env -u DISPLAY "$BUILD/tests/vantor_tests" \
    --gtest_filter='PageSnapshots.*'
VANTOR_EDITOR_SNAPSHOT_DIR="$OUT" env -u DISPLAY "$BUILD/tests/vantor_tests" \
    --gtest_filter='EditorSnapshots.*' | grep "editor open"
ls "$OUT"/editor/page-*.png

if [[ "${1:-}" == "readme" ]]; then
    for page in amp pedals eq cabinet; do
        /usr/bin/python3 -c "import sys; from PIL import Image; Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2], quality=88)" \
            "$OUT/editor/page-$page-1300x650.png" "docs/images/editor-$page.jpg"
    done
    ls -l docs/images/editor-*.jpg
fi

if [[ "${1:-}" == "standalone" ]]; then
    APP="$BUILD/Vantor_artefacts/Debug/Standalone/Vantor"
    # A throw-away HOME, so the standalone settings file and the preset folder
    # of the person running this stay untouched.
    HOME_DIR=$(mktemp -d)
    source tools/lib/process-groups.sh
    trap 'stop_groups; rm -rf "$HOME_DIR"' EXIT
    # The screenshot is taken inside the virtual display's session; the
    # group ends Xvfb and the standalone even when the capture fails.
    HOME="$HOME_DIR" start_group "$OUT/standalone.log" xvfb-run -a -s "-screen 0 1400x760x24" bash -c "
        '$APP' &
        sleep \${STANDALONE_WAIT:-15}
        import -window root '$OUT/standalone.png'
    "
    wait "$started_pid" || true
    stop_groups
    ls -l "$OUT/standalone.png"
fi
