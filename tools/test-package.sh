#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian package from out/package/, checks what it put where,
# loads the installed VST3 through the host tests, re-amps a clip with the
# installed renderer, removes the package and checks nothing is left.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The install rules on their own, staged with DESTDIR: the tree a packager gets.
DESTDIR="$work/stage" cmake --install build/release --prefix /usr > /dev/null
for path in usr/lib/vst3/Vantor.vst3/Contents/x86_64-linux/Vantor.so usr/lib/lv2/Vantor.lv2/manifest.ttl \
            usr/bin/vantor usr/bin/vantor-render usr/bin/vantor-capture usr/share/applications/vantor.desktop \
            usr/share/vantor/tools/capture/vantor_capture/cli.py usr/share/vantor/tools/synth_di.py \
            usr/share/vantor/tools/user_models/forward.py usr/share/vantor/tools/models/training/loss.py \
            usr/share/vantor/demo/demo-di.wav \
            usr/share/icons/hicolor/512x512/apps/vantor.png usr/share/doc/vantor/copyright; do
    [ -e "$work/stage/$path" ] || { echo "missing from the staged install: $path"; exit 1; }
done

deb=$(ls -t out/package/vantor_*.deb | head -n 1)
echo "Installing $deb"
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "./$deb" > /dev/null

installed=(/usr/lib/vst3/Vantor.vst3 /usr/lib/lv2/Vantor.lv2/manifest.ttl /usr/bin/vantor /usr/bin/vantor-render
           /usr/bin/vantor-capture /usr/share/vantor/tools/capture/vantor_capture/cli.py
           /usr/share/applications/vantor.desktop /usr/share/icons/hicolor/512x512/apps/vantor.png
           /usr/share/icons/hicolor/64x64/apps/vantor.png /usr/share/doc/vantor/copyright)
for path in "${installed[@]}"; do
    [ -e "$path" ] || { echo "missing after install: $path"; exit 1; }
done

VANTOR_VST3_PATH=/usr/lib/vst3/Vantor.vst3 \
    build/debug/tests/vantor_host_tests_artefacts/Debug/vantor_host_tests --gtest_brief=1 \
    --gtest_filter='HostedPlugin.PresentsItsIdentity:HostedPlugin.ProcessesStereoAudioAndStaysFinite:HostedPlugin.ItsProgramHasAName'

HOME="$work" /usr/bin/vantor-render --quiet resources/demo/demo-di.wav "$work/out.wav"
[ -s "$work/out.wav" ] || { echo "the installed renderer wrote nothing"; exit 1; }
# The capture tool finds its package and the synthetic guitar it imports.
/usr/bin/vantor-capture signal -o "$work/signal.wav" --seconds 16 > /dev/null
[ -s "$work/signal.json" ] || { echo "the installed vantor-capture wrote no signal layout"; exit 1; }

"${sudo_cmd[@]}" dpkg -r vantor > /dev/null
for path in "${installed[@]}"; do
    [ ! -e "$path" ] || { echo "left after removal: $path"; exit 1; }
done
echo "package test passed: installed, loaded, rendered and removed"
