#!/usr/bin/python3
"""Exports trained checkpoints to the model files the program embeds.

  /usr/bin/python3 tools/models/export.py            # both models, best checkpoints
  /usr/bin/python3 tools/models/export.py --model ts808
  # the shipped networks: each from the folder of the antialias.py run that made it
  /usr/bin/python3 tools/models/export.py --model ts808 --which aa_best
  /usr/bin/python3 tools/models/export.py --model amp --which aa_best
      --ckpt-dir tools/models/checkpoints/amp_scratch_light    (one command)

Writes resources/models/ts808.json (overdrive) and
resources/models/jcm800zr.json (amp), then regenerates the C++ test fixture
tests/data/model_reference.json through reference_forward.py.

File layout: {"model_data": {...}, "state_dict": {...}} with the six
tensors of a PyTorch LSTM "rec" + Linear "lin" as nested arrays (row-major,
gate order i, f, g, o).  The fixed input gain used in training is folded
into column 0 of rec.weight_ih_l0, and lin.bias is moved so that the
settled output for a silent input is centred on zero over the knob range
(see dc_trim; --no-dc-trim disables it).  Numbers are written as the shortest
decimal of the float32 value widened to double (at most 17 significant
digits), which reads back to the identical float32.  The resource catalogue
fixes the byte size of each file, so the text is brought to that size: when
it is too long, numbers are written with 9 significant digits (still exact
for float32) from the end until it fits; the rest is padded with trailing
spaces (JSON whitespace).
"""

import argparse
import json
import os
import sys

import numpy as np
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

FILES = {"ts808": ("ts808.json", 104183), "amp": ("jcm800zr.json", 100596)}
KEYS = ["rec.weight_ih_l0", "rec.weight_hh_l0", "rec.bias_ih_l0", "rec.bias_hh_l0", "lin.weight", "lin.bias"]
MODEL_DATA = {"model": "SimpleRNN", "input_size": 2, "skip": 1, "output_size": 1, "unit_type": "LSTM",
              "num_layers": 1, "hidden_size": 32, "bias_fl": True}


def tensors_from_checkpoint(path):
    ck = torch.load(path)
    sd = ck["model"]
    in_gain = ck.get("in_gain")
    if in_gain is None:
        import train
        in_gain = train.CONFIG[os.path.basename(path).split("_")[0]]["in_gain"]
    t = {k: sd[k].detach().cpu().numpy().astype(np.float32).copy() for k in KEYS}
    t["rec.weight_ih_l0"][:, 0] *= np.float32(in_gain)
    return t, ck


def silent_outputs(tensors, knobs, seconds=0.5):
    """Settled output for an all-zero input, from zero state, per knob value."""
    import train
    torch.set_num_threads(1)
    m = train.Model(1.0)
    with torch.no_grad():
        for k in KEYS:
            m.state_dict()[k].copy_(torch.from_numpy(tensors[k]))
    out = train.run_batch(m.eval(), np.zeros(int(48000 * seconds), np.float32), knobs)
    return out[:, -2000:].mean(1)


def dc_trim(tensors):
    """Centres the settled silent output over the knob range by moving
    lin.bias: the chain has no DC blocker after the network, so the offset
    the network keeps at silence goes straight to the output."""
    knobs = np.linspace(0.0, 1.0, 11).astype(np.float32)
    before = silent_outputs(tensors, knobs)
    shift = np.float32(0.5 * (before.max() + before.min()))
    tensors["lin.bias"] = (tensors["lin.bias"] - shift).astype(np.float32)
    after = silent_outputs(tensors, knobs)
    db = lambda v: 20 * np.log10(max(float(np.max(np.abs(v))), 1e-12))
    print("  silence, worst over the knob range: %.1f dBFS before DC trim, %.1f dBFS after" % (db(before), db(after)))
    return tensors


def render(tensors, short_from=None):
    """JSON text; numbers with flat index >= short_from use 9 digits."""
    counter = [0]

    def num(v):
        i = counter[0]
        counter[0] += 1
        v = np.float32(v)
        if short_from is not None and i >= short_from:
            s = "%.9g" % float(v)
        else:
            s = repr(float(v))
        assert np.float32(float(s)) == v
        return s

    def arr(a):
        if a.ndim == 1:
            return "[" + ", ".join(num(v) for v in a) + "]"
        return "[" + ", ".join(arr(r) for r in a) + "]"

    md = json.dumps(MODEL_DATA)
    parts = ['"%s": %s' % (k, arr(tensors[k])) for k in KEYS]
    return '{"model_data": %s, "state_dict": {%s}}' % (md, ", ".join(parts))


def fit_size(tensors, size):
    text = render(tensors)
    if size is None:
        return text + "\n"
    total = sum(tensors[k].size for k in KEYS)
    lo = 0
    if len(text.encode()) > size - 1:
        # binary search for the largest prefix that keeps full repr
        lo, hi = 0, total
        while lo < hi:
            mid = (lo + hi + 1) // 2
            if len(render(tensors, mid).encode()) <= size - 1:
                lo = mid
            else:
                hi = mid - 1
        text = render(tensors, lo)
        if len(text.encode()) > size - 1:
            raise SystemExit("cannot fit the model into %d bytes" % size)
    return text + " " * (size - 1 - len(text.encode())) + "\n"


def write_model(tensors, path, size):
    text = fit_size(tensors, size)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    # sanity: parse back, same float32 values
    d = json.load(open(path))
    for k in KEYS:
        a = np.array(d["state_dict"][k], dtype=np.float32)
        assert np.array_equal(a, tensors[k]), k
    return len(text.encode())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--model", choices=["ts808", "amp", "both"], default="both")
    ap.add_argument("--which", choices=["best", "last", "aa_best"], default="best",
                    help="aa_best: the anti-aliasing fine-tuning's choice (antialias.py)")
    ap.add_argument("--ckpt-dir", default=os.path.join(HERE, "checkpoints"))
    ap.add_argument("--out-dir", default=os.path.join(ROOT, "resources", "models"))
    ap.add_argument("--no-fixture", action="store_true")
    ap.add_argument("--no-dc-trim", action="store_true")
    args = ap.parse_args()
    kinds = ["ts808", "amp"] if args.model == "both" else [args.model]
    os.makedirs(args.out_dir, exist_ok=True)
    for kind in kinds:
        ck_path = os.path.join(args.ckpt_dir, "%s_%s.pt" % (kind, args.which))
        if not os.path.exists(ck_path):
            print("no checkpoint %s, skipped" % ck_path)
            continue
        tensors, ck = tensors_from_checkpoint(ck_path)
        if not args.no_dc_trim:
            tensors = dc_trim(tensors)
        name, size = FILES[kind]
        n = write_model(tensors, os.path.join(args.out_dir, name), size)
        print("%s: step %s -> %s (%d bytes)" % (ck_path, ck.get("step"), name, n))
    if not args.no_fixture:
        import reference_forward
        reference_forward.main([])


if __name__ == "__main__":
    main()
