#!/usr/bin/python3
"""How close `vantor-capture train` gets in a given time: simulated devices
(an overdrive, a crunch amp, a high-gain amp: static nonlinearities between
filters) recorded through the full capture signal, each trained for
--minutes, the validation ESR and the time printed. Not a test: a run takes
as long as it is given.

  taskset -c 2-12 /usr/bin/python3 tools/capture/goal_runs.py --device crunch --minutes 3
"""
import argparse
import json
import os
import sys
import time

import numpy as np
from scipy import signal as sp

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from vantor_capture import audio, cli, layout as lay  # noqa: E402

RATE_HZ = lay.SAMPLE_RATE_HZ
LATENCY_SAMPLES = 211


def _filter(kind, frequency, x, order=2):
    b, a = sp.butter(order, frequency, btype=kind, fs=RATE_HZ)
    return sp.lfilter(b, a, x)


def overdrive(x):
    """A mid-hump drive: the band around 700 Hz clipped hard, the clean low end mixed back."""
    mids = _filter("high", 720.0, x, 1)
    driven = np.tanh(30.0 * mids + 0.05) - np.tanh(0.05)
    return 0.5 * _filter("low", 4500.0, 0.6 * driven + 0.4 * _filter("low", 720.0, x, 1))


def crunch(x):
    """One asymmetric stage between a low-cut and a tone cut."""
    pre = 8.0 * _filter("high", 100.0, x)
    stage = np.where(pre > 0, np.tanh(pre), np.tanh(0.6 * pre) / 0.6)
    return 0.4 * _filter("low", 4500.0, stage)


def high_gain(x):
    """Two clipping stages with a filter between them, a dark output."""
    first = np.tanh(20.0 * _filter("high", 150.0, x) + 0.1) - np.tanh(0.1)
    second = np.tanh(6.0 * _filter("low", 7000.0, first))
    return 0.3 * _filter("low", 5000.0, _filter("high", 80.0, second), 4)


DEVICES = {"overdrive": overdrive, "crunch": crunch, "high-gain": high_gain}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--device", choices=sorted(DEVICES) + ["all"], default="all")
    parser.add_argument("--minutes", type=float, default=10.0, help="training time per device")
    parser.add_argument("--hidden", type=int, default=16)
    parser.add_argument("--seconds", type=float, default=lay.FULL_LENGTH_S, help="signal length")
    parser.add_argument("--folder", default="/tmp/vantor-capture-goal", help="where the files go")
    args = parser.parse_args()
    os.makedirs(args.folder, exist_ok=True)
    signal_path = os.path.join(args.folder, "capture-signal-%g.wav" % args.seconds)
    if not os.path.exists(signal_path):
        cli.main(["signal", "-o", signal_path, "--seconds", str(args.seconds)])
    x = audio.read_wav(signal_path).mono
    results = []
    for name in sorted(DEVICES) if args.device == "all" else [args.device]:
        recording = os.path.join(args.folder, "%s-%g.wav" % (name, args.seconds))
        y = np.concatenate([np.zeros(LATENCY_SAMPLES), DEVICES[name](x), np.zeros(RATE_HZ)])
        audio.write_wav_float(recording, y, RATE_HZ)
        model = os.path.join(args.folder, "%s-%d.nam" % (name, args.hidden))
        started = time.monotonic()
        code = cli.main(["train", signal_path, recording, "-o", model, "--minutes", str(args.minutes),
                         "--hidden", str(args.hidden), "--fresh", "--patience", "0"])
        if code != 0:
            results.append("%-10s failed (exit %d)" % (name, code))
            continue
        with open(model) as f:
            esr = json.load(f)["metadata"]["validation_esr"]
        results.append("%-10s validation ESR %.4f (%.1f dB) in %.1f min, LSTM %d" % (
            name, esr, 10 * np.log10(esr), (time.monotonic() - started) / 60, args.hidden))
    print("\n".join(results))


if __name__ == "__main__":
    main()
