#!/usr/bin/python3
"""Evaluates the exported models and draws the training curves.

  /usr/bin/python3 tools/models/report.py

By default it prints the validation stored with the best checkpoints; with
--full it runs the held-out validation performance (another seed than any
training clip) through the exported files instead, from zero state, in one
piece, at every trained and untrained knob value; --second-clip SEED does
the same on a 30 s performance of SEED that took part in neither training
nor the choice of checkpoint.  --listen DIR writes the demo clip through
each circuit and through its exported network as WAV files and prints their
ESR.  --train runs the training clips through the exported files and prints
their ESR per knob value beside the held-out ESR: a network far better on
its own clips than held out has learnt the clips, not the circuit.  Either
way it prints a Markdown table of plain ESR, pre-emphasised ESR (1 - 0.95
z^-1) and the settled output for a silent input.  The curves of
<ckpt-dir>/<model>_history.json go to tools/models/training_curves.png.

--aliasing measures the aliasing of the exported networks (aliasing.py:
prime-frequency tones, in-band non-harmonic over harmonic energy and the
worst component) at several knob values; --before DIR does the same for
model files in DIR (earlier exports) and draws the spectrum of a 5003 Hz
tone through both to tools/models/aliasing_5003.png (with --chain and
--before-render, also through The Howler alone in both programs).  --chain RENDER runs
the same tones through the whole program (the vantor-render at RENDER) with
every built-in preset (--chain-presets: a list, or "highest" for the
highest-gain ones) and with the Howler alone (--chain-setting), and lists
the presets' figures that miss the whole-chain goals (CHAIN_GOALS_DB);
--chain-extra sets parameters on top of every preset (mixAssault=0 takes
the Assault out), --chain-tones picks the tones, --chain-compact prints the
in-band figures only and --chain-json keeps them for a comparison.
"""

import argparse
import json
import math
import os
import sys

import numpy as np
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import aliasing  # noqa: E402
import train  # noqa: E402

NAMES = {"ts808": "ts808.json", "amp": "jcm800zr.json"}


def load_exported(path):
    """Model with the exported weights (input gain already folded in)."""
    d = json.load(open(path))["state_dict"]
    m = train.Model(1.0)
    with torch.no_grad():
        for k in ("rec.weight_ih_l0", "rec.weight_hh_l0", "rec.bias_ih_l0", "rec.bias_hh_l0",
                  "lin.weight", "lin.bias"):
            m.state_dict()[k].copy_(torch.tensor(d[k], dtype=torch.float32))
    return m.eval()


def second_clip(kind, seed):
    """A 30 s performance of another seed at every validation knob value: the
    best checkpoint is chosen on the held-out clip, so its figures flatter the
    chosen weights a little; this clip took part in nothing."""
    return train.through_circuit_at_every_knob(
        kind, train.synth_di.performance(30.0, train.RATE, seed, train.synth_di.parse_mix("")))


def evaluate(kind, d):
    path = os.path.join(ROOT, "resources", "models", NAMES[kind])
    if not os.path.exists(path):
        return None
    m = load_exported(path)
    skip = train.SETTLE
    p = train.run_batch(m, d["val_x"], d["val_k"])
    sil = train.run_batch(m, np.zeros(train.RATE, np.float32), d["val_k"])
    rows = []
    for i, k in enumerate(d["val_k"]):
        y, q = d["val_y"][i][skip:], p[i][skip:]
        rows.append((float(k), round(float(k), 3) in train.TRAIN_KNOBS, train.esr_np(y, q),
                     train.esr_np(train.pre_emph(y[None])[0], train.pre_emph(q[None])[0]),
                     20 * math.log10(max(float(np.max(np.abs(sil[i][-2000:]))), 1e-12))))
    return rows


def rows_from_checkpoint(kind, ckpt_dir):
    """The validation stored with the best checkpoint (no recomputation)."""
    path = os.path.join(ckpt_dir, "%s_best.pt" % kind)
    if not os.path.exists(path):
        return None, None
    ck = torch.load(path)
    rows = []
    for k, v in sorted(ck["val"].items(), key=lambda kv: float(kv[0])):
        rows.append((float(k), float(k) in train.TRAIN_KNOBS, v["esr"], v["esr_pe"], v["silence_dbfs"]))
    return rows, ck["step"]


def training_fit(kind, data_dir):
    """Plain ESR over the training clips (mean over the performances of each
    trained knob value) and over the held-out clip, from the exported file."""
    d = train.dataset(kind, data_dir)
    m = load_exported(os.path.join(ROOT, "resources", "models", NAMES[kind]))
    skip = train.SETTLE
    tx, ty, tk = d["train_x"], d["train_y"], d["train_k"]
    inp = np.stack([tx, np.broadcast_to(tk[:, None], tx.shape)], -1).astype(np.float32)
    p = train.run_chunked(m, inp)
    held_out = train.run_batch(m, d["val_x"], train.TRAIN_KNOBS)
    out = ["| %s knob | training-clip ESR (mean, worst) | held-out ESR |" % kind, "|---|---|---|"]
    for j, k in enumerate(train.TRAIN_KNOBS):
        esrs = [train.esr_np(ty[i, skip:], p[i, skip:]) for i in range(len(tk)) if tk[i] == np.float32(k)]
        vi = list(d["val_k"]).index(np.float32(k))
        out.append("| %.1f | %.4f, %.4f | %.4f |" % (
            k, np.mean(esrs), np.max(esrs), train.esr_np(d["val_y"][vi][skip:], held_out[j][skip:])))
    return "\n".join(out)


def table(kind, rows):
    out = ["| %s knob | trained | ESR | ESR pre-emph. | silence (dBFS) |" % kind, "|---|---|---|---|---|"]
    for k, tr, e, ep, s in rows:
        out.append("| %.1f | %s | %.4f | %.4f | %.1f |" % (k, "yes" if tr else "no", e, ep, s))
    return "\n".join(out)


def plot(ckpt_dir, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, axes = plt.subplots(1, 2, figsize=(11, 4))
    for ax, kind in zip(axes, ("ts808", "amp")):
        hp = os.path.join(ckpt_dir, "%s_history.json" % kind)
        if not os.path.exists(hp):
            ax.set_title("%s: no history" % kind)
            continue
        h = json.load(open(hp))
        if not h:
            continue
        cpu = [e["cpu_seconds"] / 60 for e in h]
        ax.semilogy(cpu, [e["train_loss"] for e in h], label="training loss")
        ax.semilogy(cpu, [e["val_trained"] for e in h], label="held-out ESR, trained knobs")
        ax.semilogy(cpu, [e["val_unseen"] for e in h], label="held-out ESR, unseen knobs")
        ax.set_xlabel("CPU minutes")
        ax.set_title(kind)
        ax.grid(True, which="both", alpha=0.3)
        ax.legend()
    fig.tight_layout()
    fig.savefig(path, dpi=80)


def listen(out_dir):
    """The demo DI through each circuit and through its exported network, side
    by side, with the ESR of the pair (the demo clip is not a training clip)."""
    from scipy.io import wavfile
    rate, x = wavfile.read(os.path.join(ROOT, "resources", "demo", "demo-di.wav"))
    x = (x.astype(np.float64) / 2 ** 31).astype(np.float32) if x.dtype.kind == "i" else x.astype(np.float32)
    os.makedirs(out_dir, exist_ok=True)
    print("| model | knob | demo-clip ESR | files |\n|---|---|---|---|")
    for kind, knobs in (("ts808", (0.2, 0.5, 1.0)), ("amp", (0.2, 0.5, 1.0))):
        m = load_exported(os.path.join(ROOT, "resources", "models", NAMES[kind]))
        for k in knobs:
            target = train.circuits.run_circuit(kind, x.astype(np.float64), k).astype(np.float32)
            model = train.run_full(m, x, k)
            stem = "%s_k%.1f" % (kind, k)
            wavfile.write(os.path.join(out_dir, stem + "_circuit.wav"), rate, target)
            wavfile.write(os.path.join(out_dir, stem + "_model.wav"), rate, model)
            print("| %s | %.1f | %.4f | %s_{circuit,model}.wav |" % (kind, k, train.esr_np(target, model), stem))


ALIAS_KNOBS = (0.0, 0.5, 1.0)
CHAIN_PRESETS = ("Death", "Whoa", "Must Destroy")
# The Howler on its own: amp, cabinet and EQ out, the pedal as "The Howling" sets it.
HOWLER_ALONE = ("ampEnabled=off irProcessingEnabled=off enabledEq=off pluginEnabledHowler=on "
                "inputGainHowler=24 outputGainHowler=-6 distortionInGainHowler=18 distortionLowpassHowler=5200 "
                "distortionHighpassHowler=90 distortionCompGainHowler=-6 distortionMixHowler=80 "
                "multiBandFreqHowler=320 multiBandLowVolumeHowler=-18 multiBandHighVolumeHowler=3 "
                "ladderCutoffHowler=4200 ladderResonanceHowler=15 ladderDriveHowler=6")


def network_aliasing(model, knobs=ALIAS_KNOBS):
    """{(knob, level): {freq: figures}} for one network, all tones batched."""
    cases = [(k, lv, f) for k in knobs for lv in aliasing.LEVELS_DBFS for f in aliasing.TONES_HZ]
    n = len(aliasing.tone(1000, 0.0))
    inp = np.zeros((len(cases), n, 2), np.float32)
    for i, (k, lv, f) in enumerate(cases):
        inp[i, :, 0] = aliasing.tone(f, lv)
        inp[i, :, 1] = k
    out = train.run_chunked(model, inp)
    res = {}
    for i, (k, lv, f) in enumerate(cases):
        res.setdefault((k, lv), {})[f] = aliasing.measure(out[i], f)
    return res


def aliasing_tables(model_dir, label):
    for kind in ("ts808", "amp"):
        path = os.path.join(model_dir, NAMES[kind])
        res = network_aliasing(load_exported(path))
        rows = [("%s %.1f" % (kind, k), lv, by_freq) for (k, lv), by_freq in sorted(res.items())]
        print("%s, %s (%s):" % (kind, label, path))
        print(aliasing.markdown_table("knob", rows))
        print()


# Whole-chain goals (dB, in-band non-harmonic over harmonic): per level, the
# bound at 1009 Hz and at the higher tones.
CHAIN_GOALS_DB = {-24.0: (-50.0, -40.0), -12.0: (-50.0, -40.0), -6.0: (-35.0, -35.0)}
CHAIN_WORKERS = 4


def chain_goal(level, freq):
    low, high = CHAIN_GOALS_DB[level]
    return low if freq < 2000 else high


def built_in_presets():
    sys.path.insert(0, os.path.join(ROOT, "tools"))
    import make_presets
    return [p["name"] for p in make_presets.PRESETS]


def chain_aliasing(render, presets, settings, tones=aliasing.TONES_HZ, extra=(), compact=False, json_path=None):
    """The tones through the program: each preset (with the `extra` ID=VALUE
    settings on top), then each `--set` list.  Prints the table and the
    figures that miss CHAIN_GOALS_DB; -> {label: {level: {freq: figures}}}."""
    import subprocess
    import tempfile
    from concurrent.futures import ThreadPoolExecutor
    from scipy.io import wavfile
    extra_options = [a for item in extra for a in ("--set", item)]
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in")
        os.makedirs(src)
        for lv in aliasing.LEVELS_DBFS:
            for f in tones:
                wavfile.write(os.path.join(src, "t%d_%d.wav" % (f, -lv)), aliasing.RATE, aliasing.tone(f, lv))
        runs = [(p, ["--preset", p, *extra_options]) for p in presets]
        runs += [("settings %d" % (i + 1), [a for item in s.split() for a in ("--set", item)])
                 for i, s in enumerate(settings)]

        def one(index_run):
            index, (label, options) = index_run
            dst = os.path.join(tmp, "out%d" % index)
            subprocess.run([render, *options, "--format", "wav32f", "--quiet", "-o", dst, src], check=True)
            by_level = {}
            for lv in aliasing.LEVELS_DBFS:
                by_freq = {}
                for f in tones:
                    _, y = wavfile.read(os.path.join(dst, "t%d_%d.wav" % (f, -lv)))
                    by_freq[f] = aliasing.measure(y if y.ndim == 1 else y.mean(1), f)
                by_level[lv] = by_freq
            return label, by_level

        with ThreadPoolExecutor(CHAIN_WORKERS) as pool:
            results = dict(pool.map(one, enumerate(runs)))
    rows = [(label, lv, results[label][lv]) for label, _ in runs for lv in aliasing.LEVELS_DBFS]
    if compact:
        print("| whole chain | level | %s |" % " | ".join("%d Hz" % f for f in tones))
        print("|---|---|" + "---|" * len(tones))
        for label, lv, by_freq in rows:
            print("| %s | %.0f dBFS | %s |" % (label, lv, " | ".join("%.1f" % by_freq[f][0] for f in tones)))
    else:
        print(aliasing.markdown_table("whole chain", rows, tones))
    if extra:
        print("on top of each preset: %s" % " ".join(extra))
    for i, s in enumerate(settings):
        print("settings %d: %s" % (i + 1, s))
    misses = [(label, lv, f, by_freq[f][0]) for label, lv, by_freq in rows if not label.startswith("settings ")
              for f in tones if by_freq[f][0] > chain_goal(lv, f)]
    worst = max(((by_freq[f][0], label, lv, f) for label, lv, by_freq in rows for f in tones))
    print("worst: %s at %.0f dBFS, %d Hz: %.1f dB" % (worst[1], worst[2], worst[3], worst[0]))
    print("presets' figures over their goal (%s): %d of %d%s" % (
        "; ".join("%.0f dBFS: %.0f dB at 1009 Hz, %.0f dB above" % (lv, *CHAIN_GOALS_DB[lv]) for lv in CHAIN_GOALS_DB),
        len(misses), len(presets) * len(aliasing.LEVELS_DBFS) * len(tones),
        "".join("\n  %s at %.0f dBFS, %d Hz: %.1f dB" % m for m in misses)))
    print()
    if json_path:
        json.dump({label: {str(lv): {str(f): v for f, v in by_freq.items()} for lv, by_freq in levels.items()}
                   for label, levels in results.items()}, open(json_path, "w"), indent=1)
    return results


def render_tone(render, settings, x):
    """x through the program at `render` with `--set` settings -> output."""
    import subprocess
    import tempfile
    from scipy.io import wavfile
    with tempfile.TemporaryDirectory() as tmp:
        src, dst = os.path.join(tmp, "in.wav"), os.path.join(tmp, "out.wav")
        wavfile.write(src, aliasing.RATE, x)
        subprocess.run([render, *[a for item in settings.split() for a in ("--set", item)], "--format", "wav32f",
                        "--quiet", src, dst], check=True)
        return wavfile.read(dst)[1]


def aliasing_figure(before_dir, after_dir, path, renders=None, freq=5003, level_db=-12.0):
    """Spectra of a tone through both networks at knob 1, before and after;
    with renders = (before, after) programs also through The Howler alone."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    x = aliasing.tone(freq, level_db)
    panels = []
    for kind in ("ts808", "amp"):
        panels.append(("%s at knob 1" % kind, [
            (label, train.run_full(load_exported(os.path.join(d, NAMES[kind])), x, 1.0))
            for d, label in ((before_dir, "before"), (after_dir, "after"))]))
    if renders:
        panels.append(("The Howler alone (\"The Howling\" pedal settings)", [
            (label, render_tone(r, HOWLER_ALONE, x)) for r, label in zip(renders, ("before", "after"))]))
    fig, axes = plt.subplots(len(panels), 1, figsize=(10, 3.3 * len(panels)), sharex=True)
    for ax, (title, outputs) in zip(axes, panels):
        for (label, y), colour in zip(outputs, ("tab:red", "tab:blue")):
            freqs, power = aliasing.spectrum(y)
            ratio, worst, _ = aliasing.measure(y, freq)
            ax.plot(freqs / 1000, 10 * np.log10(power / np.max(power) + 1e-20), colour, lw=0.6,
                    label="%s: aliasing %.1f dB, worst %.1f dBc" % (label, ratio, worst))
        for k in range(1, 5):
            ax.axvline(k * freq / 1000, color="grey", lw=0.5, ls=":")
        ax.set_ylim(-140, 5)
        ax.set_ylabel("dB re. fundamental")
        ax.set_title("%s, %d Hz at %.0f dBFS (dotted: harmonics)" % (title, freq, level_db))
        ax.legend(loc="upper right")
        ax.grid(alpha=0.3)
    axes[-1].set_xlabel("kHz")
    axes[-1].set_xlim(0, 24)
    fig.tight_layout()
    fig.savefig(path, dpi=80)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data-dir", default="/tmp/vantor_model_data")
    ap.add_argument("--ckpt-dir", default=os.path.join(HERE, "checkpoints"))
    ap.add_argument("--full", action="store_true",
                    help="re-run the whole validation clip through the exported files "
                         "(default: the validation stored with the best checkpoints)")
    ap.add_argument("--listen", metavar="DIR",
                    help="also write the demo clip through each circuit and its exported model into DIR")
    ap.add_argument("--second-clip", type=int, metavar="SEED",
                    help="like --full, on a 30 s performance of SEED instead of the held-out clip")
    ap.add_argument("--train", action="store_true",
                    help="also compare the exported files' ESR on their training clips with the held-out ESR")
    ap.add_argument("--aliasing", action="store_true", help="aliasing of the exported networks")
    ap.add_argument("--before", metavar="DIR",
                    help="with --aliasing: also the model files in DIR, and the 5003 Hz figure of both")
    ap.add_argument("--after", metavar="DIR", default=os.path.join(ROOT, "resources", "models"),
                    help="with --aliasing: the model files measured as the current ones (default: the exported)")
    ap.add_argument("--before-render", metavar="RENDER",
                    help="with --before and --chain: an earlier program, for The Howler's panel of the figure")
    ap.add_argument("--chain", metavar="RENDER", help="aliasing of the whole program through this vantor-render")
    ap.add_argument("--chain-presets", default="all",
                    help="comma-separated preset names for --chain, \"all\" (the default: every built-in one) "
                         "or \"highest\" (%s)" % ", ".join(CHAIN_PRESETS))
    ap.add_argument("--chain-setting", action="append", default=None,
                    help="space-separated ID=VALUE settings for one more chain run (default: the Howler alone)")
    ap.add_argument("--chain-tones", default=",".join(str(f) for f in aliasing.TONES_HZ),
                    help="comma-separated tone frequencies for --chain")
    ap.add_argument("--chain-extra", default="",
                    help="space-separated ID=VALUE settings applied on top of every preset (e.g. mixAssault=0)")
    ap.add_argument("--chain-compact", action="store_true", help="--chain: only the in-band figures")
    ap.add_argument("--chain-json", metavar="FILE", help="--chain: also write the figures to FILE")
    args = ap.parse_args()
    torch.set_num_threads(1)
    if args.aliasing:
        if args.before:
            aliasing_tables(args.before, "before")
        aliasing_tables(args.after, "after")
        if args.before:
            renders = (args.before_render, args.chain) if args.before_render and args.chain else None
            aliasing_figure(args.before, args.after, os.path.join(HERE, "aliasing_5003.png"), renders)
    if args.chain:
        presets = {"all": built_in_presets(), "highest": list(CHAIN_PRESETS)}.get(
            args.chain_presets, [p for p in args.chain_presets.split(",") if p])
        chain_aliasing(args.chain, presets, args.chain_setting if args.chain_setting is not None else [HOWLER_ALONE],
                       tones=[int(f) for f in args.chain_tones.split(",")], extra=args.chain_extra.split(),
                       compact=args.chain_compact, json_path=args.chain_json)
    if args.aliasing or args.chain:
        return
    if args.listen:
        listen(args.listen)
    if args.train:
        for kind in ("ts808", "amp"):
            print(training_fit(kind, args.data_dir))
            print()
    for kind in ("ts808", "amp"):
        if args.second_clip is not None:
            rows = evaluate(kind, second_clip(kind, args.second_clip))
        elif args.full:
            rows = evaluate(kind, train.validation_data(kind, args.data_dir))
        else:
            rows, step = rows_from_checkpoint(kind, args.ckpt_dir)
            if rows:
                print("%s: best checkpoint at step %d" % (kind, step))
        if rows:
            print(table(kind, rows))
            print()
    plot(args.ckpt_dir, os.path.join(HERE, "training_curves.png"))


if __name__ == "__main__":
    main()
