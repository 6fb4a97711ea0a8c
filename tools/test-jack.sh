#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The standalone as a JACK client: starts a dummy JACK server, gives the
# standalone settings that choose JACK (as a user does in its audio settings)
# with its input unmuted, starts it headless under a virtual display and
# waits for its input and output ports to appear. Then a tone on its first
# input, as a guitar would be plugged in, must come out of both outputs at
# the same level. Whatever the outcome, it ends everything it started (the
# server, xvfb-run, Xvfb, the standalone, the tone and the recorder) before
# it returns.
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
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
XML

# xvfb-run starts Xvfb and the standalone as its children: the group ends all three.
start_group "$work/standalone.log" xvfb-run -a "$standalone"

registered=false
for _ in $(seq 1 100); do
    ports=$(jack_lsp -p 2>/dev/null || true)
    if grep -q '^Vantor:' <<< "$ports"; then
        inputs=$(jack_lsp -p 2>/dev/null | grep -A1 '^Vantor:' | grep -c 'input' || true)
        outputs=$(jack_lsp -p 2>/dev/null | grep -A1 '^Vantor:' | grep -c 'output' || true)
        if [ "$inputs" -ge 1 ] && [ "$outputs" -ge 2 ]; then
            jack_lsp 2>/dev/null | grep '^Vantor:'
            echo "the standalone is a JACK client with $inputs input and $outputs output ports"
            registered=true
            break
        fi
    fi
    sleep 0.2
done

if [ "$registered" != true ]; then
    echo "the standalone never appeared as a JACK client with an input and two output ports"
    jack_lsp -p || true
    tail -20 "$work/standalone.log"
    exit 1
fi

# A 220 Hz tone, 150 ms in every 200 ms, into input 1 only; both outputs recorded.
start_group "$work/tone.log" jack_metro -n tone -f 220 -A 0.3 -D 150 -b 300
tone=""
for _ in $(seq 1 50); do
    tone=$(jack_lsp 2>/dev/null | grep '^tone:' | head -1 || true)
    [ -n "$tone" ] && break
    sleep 0.2
done
[ -n "$tone" ] || { cat "$work/tone.log"; echo "the tone generator did not start"; exit 1; }
jack_connect "$tone" Vantor:in_1
(cd "$work" && timeout 20 jack_rec -f "$work/out.wav" -d 3 Vantor:out_1 Vantor:out_2 > "$work/rec.log" 2>&1) \
    || { cat "$work/rec.log"; echo "recording the outputs failed"; exit 1; }

# RMS level of each recorded channel in dBFS (the recorder writes 16-bit PCM).
read -r left right < <(/usr/bin/python3 - "$work/out.wav" <<'PY'
import array, math, sys, wave
with wave.open(sys.argv[1]) as recording:
    assert recording.getsampwidth() == 2 and recording.getnchannels() == 2
    samples = array.array("h", recording.readframes(recording.getnframes()))
def level(channel):
    values = samples[channel::2]
    rms = math.sqrt(sum(v * v for v in values) / max(1, len(values))) / 32768.0
    return 20.0 * math.log10(rms) if rms > 0.0 else -200.0
print("%.2f %.2f" % (level(0), level(1)))
PY
)
echo "tone on input 1: output 1 at $left dBFS, output 2 at $right dBFS"
# The recorder connects its ports one after the other, so the very start
# of one channel may miss a block: levels within 1 dB are the same.
if awk -v l="$left" -v r="$right" 'BEGIN { exit ! (l > -40 && r > -40 && l - r < 1 && r - l < 1) }'; then
    echo "jack test passed: a tone on input 1 plays on both outputs"
    exit 0
fi
echo "a tone on input 1 does not reach both outputs alike"
exit 1
