#!/usr/bin/python3
"""Renders every built-in preset on the demo DI clip and reports its level and
tone, so presets can be balanced against "Default".

Usage (from the repository root, after `make demo` or a release build):

    /usr/bin/python3 tools/preset_levels.py [--render build/release/vantor-render]
                                            [--input resources/demo/demo-di.wav]
                                            [--out-dir out/presets]

Per preset: integrated loudness (ITU-R BS.1770 K-weighting and gating) in LU
relative to "Default", sample peak in dBFS, spectral centroid, the share of
energy in four bands, and the master change (0.5 dB steps) that would bring it
to the loudness of "Default" while keeping the peak at or below -1 dBFS. The
master knob sits after the amp's non-linear stages and everything after it is
linear, so a master change moves the output level by exactly that much.
"""

import argparse
import os
import re
import subprocess
import sys

import numpy as np
from scipy.io import wavfile
from scipy.signal import lfilter, welch

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PEAK_CEILING_DBFS = -1.0


def preset_names():
    source = open(os.path.join(ROOT, "src", "presets", "BuiltInPresets.cpp"), encoding="utf-8").read()
    return re.findall(r'\{ "([^"]+)", "[^"]+_preset"', source)


def load_mono(path):
    rate, data = wavfile.read(path)
    if data.dtype.kind == "i":
        data = data.astype(np.float64) / float(2 ** (8 * data.dtype.itemsize - 1))
    data = data.astype(np.float64)
    return rate, (data.mean(axis=1) if data.ndim > 1 else data)


def k_weighted_loudness(x, rate):
    """BS.1770 integrated loudness of a mono signal (48 kHz coefficients)."""
    assert rate == 48000, "the K-weighting coefficients are for 48 kHz"
    x = lfilter([1.53512485958697, -2.69169618940638, 1.19839281085285],
                [1.0, -1.69065929318241, 0.73248077421585], x)
    x = lfilter([1.0, -2.0, 1.0], [1.0, -1.99004745483398, 0.99007225036621], x)
    block, hop = int(0.4 * rate), int(0.1 * rate)
    powers = np.array([np.mean(x[i:i + block] ** 2) for i in range(0, len(x) - block + 1, hop)])
    loudness = -0.691 + 10 * np.log10(powers + 1e-20)
    gated = powers[loudness > -70.0]
    if len(gated) == 0:
        return -70.0
    relative_gate = -0.691 + 10 * np.log10(np.mean(gated)) - 10.0
    gated = powers[(loudness > -70.0) & (loudness > relative_gate)]
    return -0.691 + 10 * np.log10(np.mean(gated))


def describe(path):
    rate, y = load_mono(path)
    freqs, power = welch(y, rate, nperseg=4096)
    total = np.sum(power) + 1e-30

    def band(low, high):
        return 10 * np.log10(np.sum(power[(freqs >= low) & (freqs < high)]) / total + 1e-12)

    return {"loudness": k_weighted_loudness(y, rate),
            "peak": 20 * np.log10(np.max(np.abs(y)) + 1e-12),
            "centroid": float(np.sum(freqs * power) / total),
            "bands": [band(0, 200), band(200, 1000), band(1000, 4000), band(4000, rate / 2)]}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--render", default=os.path.join(ROOT, "build", "release", "vantor-render"))
    parser.add_argument("--input", default=os.path.join(ROOT, "resources", "demo", "demo-di.wav"))
    parser.add_argument("--out-dir", default=os.path.join(ROOT, "out", "presets"))
    args = parser.parse_args()

    os.makedirs(args.out_dir, exist_ok=True)
    results = {}
    for name in preset_names():
        path = os.path.join(args.out_dir, re.sub(r"[^A-Za-z0-9-]+", "_", name) + ".wav")
        subprocess.run([args.render, "--preset", name, args.input, path], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        results[name] = describe(path)

    reference = results["Default"]["loudness"]
    print("%-18s %7s %6s %6s %6s %6s %6s %6s %7s" % ("preset", "LU", "peak", "centre", "<200", "<1k", "<4k",
                                                     ">4k", "master"))
    for name, r in results.items():
        change = reference - r["loudness"]
        change = min(change, PEAK_CEILING_DBFS - r["peak"])
        change = round(change * 2.0) / 2.0
        print("%-18s %+7.1f %6.1f %6.0f %6.1f %6.1f %6.1f %6.1f %+7.1f" % (
            name, r["loudness"] - reference, r["peak"], r["centroid"], *r["bands"], change))
    return 0


if __name__ == "__main__":
    sys.exit(main())
