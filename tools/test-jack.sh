#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The standalone as a JACK client: starts a dummy JACK server, gives the
# standalone settings that choose JACK (as a user does in its audio settings),
# starts it headless under a virtual display and waits for its input and
# output ports to appear. Whatever the outcome, it ends everything it started
# (the server, xvfb-run, Xvfb and the standalone) before it returns.
set -euo pipefail
cd "$(dirname "$0")/.."
standalone="${1:-build/debug/Vantor_artefacts/Debug/Standalone/Vantor}"

source tools/lib/process-groups.sh

work=$(mktemp -d)
cleanup()
{
    stop_groups
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

export HOME="$work" JACK_NO_AUDIO_RESERVATION=1 JACK_DEFAULT_SERVER="vantor-test-$$"
start_group "$work/jackd.log" jackd --no-realtime -d dummy -r 48000 -p 512 -C 2 -P 2
jack_wait --wait --timeout 10 > /dev/null || { cat "$work/jackd.log"; echo "the dummy JACK server did not start"; exit 1; }

mkdir -p "$HOME/.config"
cat > "$HOME/.config/Vantor.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>
  </VALUE>
</PROPERTIES>
XML

# xvfb-run starts Xvfb and the standalone as its children: the group ends all three.
start_group "$work/standalone.log" xvfb-run -a "$standalone"

for _ in $(seq 1 100); do
    ports=$(jack_lsp -p 2>/dev/null || true)
    if grep -q '^Vantor:' <<< "$ports"; then
        inputs=$(jack_lsp -p 2>/dev/null | grep -A1 '^Vantor:' | grep -c 'input' || true)
        outputs=$(jack_lsp -p 2>/dev/null | grep -A1 '^Vantor:' | grep -c 'output' || true)
        jack_lsp 2>/dev/null | grep '^Vantor:'
        if [ "$inputs" -ge 1 ] && [ "$outputs" -ge 1 ]; then
            echo "jack test passed: the standalone is a JACK client with $inputs input and $outputs output ports"
            exit 0
        fi
    fi
    sleep 0.2
done

echo "the standalone never appeared as a JACK client with input and output ports"
jack_lsp -p || true
tail -20 "$work/standalone.log"
exit 1
