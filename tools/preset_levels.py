#!/usr/bin/python3
"""Balances the built-in presets against "Default" on a corpus of performances.

Usage (from the repository root, after a release build):

    /usr/bin/python3 tools/preset_levels.py [--render build/release/vantor-render]
                                            [--corpus out/corpus] [--check-clips out/check]
                                            [--write]

The corpus is the four performances of `tools/synth_di.py --corpus` (made
in --corpus when missing): low-tuned palm-muted chugs, open chords, a lead
high on the neck and quiet clean arpeggios. Every preset document in
resources/presets is rendered on every clip (32-bit float, so peaks above
full scale show). Per preset and clip it prints the integrated loudness
(ITU-R BS.1770 K-weighting and gating) relative to "Default" on the same
clip and the sample peak in dBFS, then the master change that puts the
preset within +-1.5 LU of "Default" on every clip with every peak at or
below -1 dBFS. The change sits in the middle of the range the clips allow
(0.1 dB steps), lowered where the peaks demand it. The master knob sits
after the amp's non-linear stages and everything after it is linear, so a
master change moves every clip's loudness and peak by exactly that much.
A preset whose loudness spread over the clips exceeds 3 LU, or whose peaks
leave no room for its loudness, cannot be levelled by its master alone: it
is listed. --stage-inputs then tries its input staging too (the hidden
input gain before the amp, INPUT_STEPS_DB from the document's value) and
prints, per listed preset, the input change that levels it with the least
change, or the best it can do: how far from "Default" its loudest and
quietest clips stay.

The clips of `tools/synth_di.py --check-clips` (made in --check-clips
when missing: hot, low-tuned, hard-picked chugs at -1 dBFS peak, a bright,
fast single-note line, and a mixed performance of chords and riffs at a
normal level) are rendered too but take no part in the levelling: they
check it. A second table prints their loudness against "Default" and
their peaks; a preset that peaks above -1 dBFS on one of them, or strays
more than 1.5 LU from "Default" on the mixed performance, is listed (and
the exit status is 1).

--write puts the changed masters into tools/make_presets.py (the master
argument of each preset's amp() call) and regenerates the documents;
rerun without it to see the result.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

import numpy as np
from scipy.io import wavfile
from scipy.signal import lfilter

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)

import make_presets  # noqa: E402
import synth_di  # noqa: E402

PEAK_CEILING_DBFS = -1.0
LOUDNESS_TOLERANCE_LU = 1.5
MASTER_STEP_DB = 0.1
REFERENCE = "Default"
INPUT_GAIN_ID = "inputGain"
INPUT_STEPS_DB = (-9.0, -6.0, -3.0, 3.0, 6.0, 9.0)
# The clip of synth_di.CHECK_CLIPS every preset should stay within the
# loudness tolerance of the reference on.
MIXED_CLIP = "mixed"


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


def ensure_corpus(folder, names=synth_di.CORPUS, option="--corpus"):
    missing = [n for n in names if not os.path.exists(os.path.join(folder, n + ".wav"))]
    if missing:
        synth_di.main([option, folder])
    return [n for n in names]


def measure(render, preset_file, corpus, clips, out_dir, settings=()):
    """{clip: (loudness LUFS, peak dBFS)} of one preset document, with any
    "ID=VALUE" settings applied on top."""
    sets = [a for setting in settings for a in ("--set", setting)]
    subprocess.run([render, "--preset-file", preset_file, *sets, "--format", "wav32f", "--quiet", "-o", out_dir,
                    *[os.path.join(corpus, c + ".wav") for c in clips]], check=True)
    result = {}
    for c in clips:
        rate, y = load_mono(os.path.join(out_dir, c + ".wav"))
        result[c] = (k_weighted_loudness(y, rate), 20 * np.log10(np.max(np.abs(y)) + 1e-12))
    return result


def master_change(offsets, peaks):
    """offsets: loudness minus the reference's per clip (LU); peaks in dBFS.
    -> (change in dB, whether both limits hold after it)."""
    low = max(-o for o in offsets) - LOUDNESS_TOLERANCE_LU
    high = min(-o for o in offsets) + LOUDNESS_TOLERANCE_LU
    ceiling = PEAK_CEILING_DBFS - max(peaks)
    change = min(0.5 * (low + high), ceiling)
    change = np.floor(change / MASTER_STEP_DB + 0.5) * MASTER_STEP_DB
    # when the window is narrower than a step, the rounded middle can fall
    # just outside it while a step inside it exists
    inside = np.arange(np.ceil(low / MASTER_STEP_DB - 1e-9), np.floor(min(high, ceiling) / MASTER_STEP_DB + 1e-9) + 1)
    if not low <= change <= high and len(inside):
        change = inside[np.argmin(np.abs(inside * MASTER_STEP_DB - change))] * MASTER_STEP_DB
    if change > ceiling:
        change -= MASTER_STEP_DB
    fits = low - 1e-9 <= change <= high + 1e-9 and change <= ceiling + 1e-9
    return round(float(change), 1), fits


def document_value(preset_file, parameter_id):
    text = open(preset_file, encoding="utf-8").read()
    found = re.search(r'id="%s" value="([^"]+)"' % re.escape(parameter_id), text)
    if found is None:
        raise SystemExit("%s: no %s in the document" % (preset_file, parameter_id))
    return float(found.group(1))


def distance_after_master(offsets, peaks):
    """-> (worst distance from the reference in LU once the master is
    changed, whether that change meets both limits)."""
    change, fits = master_change(offsets, peaks)
    return max(abs(o + change) for o in offsets), fits


def stage_inputs(render, preset_file, corpus, clips, reference, out_dir):
    """-> (input change in dB, fits, worst distance in LU) for the
    smallest input change that levels the preset, else the best one tried."""
    base = document_value(preset_file, INPUT_GAIN_ID)
    best = None
    for step in sorted(INPUT_STEPS_DB, key=abs):
        r = measure(render, preset_file, corpus, clips, out_dir, ["%s=%g" % (INPUT_GAIN_ID, base + step)])
        offsets = [r[c][0] - reference[c][0] for c in clips]
        peaks = [r[c][1] for c in clips]
        distance, fits = distance_after_master(offsets, peaks)
        candidate = (step, fits, distance)
        if fits:
            return candidate
        if best is None or candidate[2] < best[2]:
            best = candidate
    return best


def write_masters(changes):
    """Adds each change to the master argument of the preset's amp() call in
    make_presets.py, then regenerates the documents."""
    path = os.path.join(HERE, "make_presets.py")
    source = open(path, encoding="utf-8").read()
    for name, change in changes.items():
        if abs(change) < 1e-9:
            continue
        start = source.index('dict(name="%s"' % name)
        end = source.find("\n    dict(name=", start + 1)
        end = len(source) if end < 0 else end
        block = source[start:end]
        call = re.search(r"amp\(([^()]*?)\)", block)
        if call is None:
            raise SystemExit("%s: no amp() call to set the master in" % name)
        args = [a.strip() for a in call.group(1).split(",")]
        master = round(float(args[6]) + change, 1)
        preset = next(p for p in make_presets.PRESETS if p["name"] == name)
        trial = dict(preset, values=dict(preset["values"], master=master))
        if not make_presets.document_size_fits(make_presets.document_text(trial).encode("utf-8")):
            # a master whose float32 decimal is long can push the document past
            # its size; a multiple of 0.5 dB is exact in float32 and short
            shorter = round(master * 2.0) / 2.0
            print("%s: master %.1f dB makes the document too long, %.1f dB instead" % (name, master, shorter))
            master = shorter
        args[6] = "%.1f" % master
        block = block[:call.start(1)] + ", ".join(args) + block[call.end(1):]
        source = source[:start] + block + source[end:]
    open(path, "w", encoding="utf-8").write(source)
    subprocess.run([sys.executable, path], check=True)


def check_table(checked, checks):
    """Prints loudness against the reference and peak on the clips that are
    not levelled on; -> whether any preset peaks above the ceiling on one of
    them or strays more than the tolerance from the reference on the mixed
    performance."""
    reference = checked[REFERENCE]
    print()
    print("Clips checked, not levelled on (%s): loudness in LU relative to \"%s\" / sample peak in dBFS."
          % (", ".join(checks), REFERENCE))
    print("| preset | %s |" % " | ".join(checks))
    print("|---|" + "---|" * len(checks))
    over, apart = [], []
    for name, r in checked.items():
        if name == REFERENCE:
            cells = ["%.1f LUFS / %.1f" % (r[c][0], r[c][1]) for c in checks]
        else:
            cells = ["%+.1f / %.1f" % (r[c][0] - reference[c][0], r[c][1]) for c in checks]
        if max(r[c][1] for c in checks) > PEAK_CEILING_DBFS + 1e-9:
            over.append(name)
        if name != REFERENCE and abs(r[MIXED_CLIP][0] - reference[MIXED_CLIP][0]) > LOUDNESS_TOLERANCE_LU:
            apart.append(name)
        print("| %s | %s |" % (name, " | ".join(cells)))
    print()
    print("Highest peak on these clips: %.2f dBFS; largest distance from \"%s\" on the %s clip: %.2f LU."
          % (max(r[c][1] for r in checked.values() for c in checks), REFERENCE, MIXED_CLIP,
             max(abs(r[MIXED_CLIP][0] - reference[MIXED_CLIP][0]) for r in checked.values())))
    if over:
        print("Peak above %.1f dBFS on a checked clip: %s" % (PEAK_CEILING_DBFS, ", ".join(over)))
    if apart:
        print("More than %.1f LU from \"%s\" on the %s clip: %s"
              % (LOUDNESS_TOLERANCE_LU, REFERENCE, MIXED_CLIP, ", ".join(apart)))
    return bool(over or apart)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--render", default=os.path.join(ROOT, "build", "release", "vantor-render"))
    parser.add_argument("--corpus", default=os.path.join(ROOT, "out", "corpus"))
    parser.add_argument("--check-clips", default=os.path.join(ROOT, "out", "check"),
                        help="folder of the clips checked but not levelled on (synth_di.py --check-clips)")
    parser.add_argument("--presets", default=os.path.join(ROOT, "resources", "presets"))
    parser.add_argument("--write", action="store_true", help="set the masters in tools/make_presets.py")
    parser.add_argument("--stage-inputs", action="store_true",
                        help="for presets the master cannot level, try their input staging")
    args = parser.parse_args()

    clips = ensure_corpus(args.corpus)
    checks = ensure_corpus(args.check_clips, synth_di.CHECK_CLIPS, "--check-clips")
    results, checked = {}, {}
    with tempfile.TemporaryDirectory() as tmp:
        for preset in make_presets.PRESETS:
            document = os.path.join(args.presets, preset["file"])
            results[preset["name"]] = measure(args.render, document, args.corpus, clips, tmp)
            checked[preset["name"]] = measure(args.render, document, args.check_clips, checks, tmp)

    reference = results[REFERENCE]
    print("Loudness in LU relative to \"%s\" on the same clip / sample peak in dBFS; "
          "\"%s\" itself in LUFS." % (REFERENCE, REFERENCE))
    print("| preset | %s | master change |" % " | ".join(clips))
    print("|---|" + "---|" * (len(clips) + 1))
    changes, stuck = {}, []
    worst_spread, worst_peak = 0.0, -200.0
    for name, r in results.items():
        offsets = [r[c][0] - reference[c][0] for c in clips]
        peaks = [r[c][1] for c in clips]
        if name == REFERENCE:
            change, fits = min(0.0, round(PEAK_CEILING_DBFS - max(peaks) - 0.05, 1)), True
            cells = ["%.1f LUFS / %.1f" % (r[c][0], r[c][1]) for c in clips]
        else:
            change, fits = master_change(offsets, peaks)
            cells = ["%+.1f / %.1f" % (o, p) for o, p in zip(offsets, peaks)]
        changes[name] = change
        if not fits:
            stuck.append(name)
        if name != REFERENCE:
            worst_spread = max(worst_spread, max(abs(o) for o in offsets))
        worst_peak = max(worst_peak, max(peaks))
        print("| %s | %s | %s |" % (name, " | ".join(cells), "%+.1f dB" % change + ("" if fits else " (does not fit)")))
    print()
    print("Largest distance from \"%s\": %.2f LU; highest peak: %.2f dBFS." % (REFERENCE, worst_spread, worst_peak))
    if stuck:
        print("Cannot meet +-%.1f LU and %.1f dBFS on every clip by the master alone: %s"
              % (LOUDNESS_TOLERANCE_LU, PEAK_CEILING_DBFS, ", ".join(stuck)))
    failed_checks = check_table(checked, checks)
    if stuck and args.stage_inputs:
        print()
        print("Input staging (%s, %s dB from the document's value; master re-centred):"
              % (INPUT_GAIN_ID, "/".join("%+g" % s for s in INPUT_STEPS_DB)))
        print("| preset | distance by the master alone | input change | distance after it |")
        print("|---|---|---|---|")
        with tempfile.TemporaryDirectory() as tmp:
            for name in stuck:
                preset = next(p for p in make_presets.PRESETS if p["name"] == name)
                r = results[name]
                alone, _ = distance_after_master([r[c][0] - reference[c][0] for c in clips], [r[c][1] for c in clips])
                step, fits, distance = stage_inputs(args.render, os.path.join(args.presets, preset["file"]),
                                                    args.corpus, clips, reference, tmp)
                print("| %s | %.1f LU | %+g dB | %.1f LU%s |" % (name, alone, step, distance,
                                                             "" if fits else " (does not fit)"))
    if args.write:
        if changes[REFERENCE] != 0.0:
            raise SystemExit("\"%s\" peaks above the ceiling: lower its level first" % REFERENCE)
        write_masters({n: c for n, c in changes.items() if n != REFERENCE})
    return 1 if stuck or failed_checks or any(abs(c) > 1e-9 for c in changes.values()) else 0


if __name__ == "__main__":
    sys.exit(main())
