#!/usr/bin/python3
"""Plain float32 reference of the network's per-sample forward step.

Loads an exported model file, runs the step the way the C++ network does
(bias vectors summed at load time, gates in the order forget, input,
output, then cell and hidden state; the single-precision exp and tanh
approximations with their Cephes-style constants), compares the result with
PyTorch's LSTM on the same weights and writes the C++ test fixture
tests/data/model_reference.json (256 input samples, one knob value, the
expected output of each shipped model from zero state).

  /usr/bin/python3 tools/models/reference_forward.py
"""

import argparse
import json
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

F = np.float32
EXP_HI = F(88.3762589)
LOG2E = F(1.44269502)
C1 = F(0.693359375)
C2 = F(0.000212194442)
P0, P1, P2, P3, P4 = F(0.00139977958), F(0.00839556288), F(0.0416654013), F(0.166662768), F(0.5)
T0, T1, T2, T3, T4 = F(-0.00570498872), F(0.020639088), F(-0.0537397154), F(0.133314416), F(-0.333332807)


def exp_approx(x):
    x = np.asarray(x, dtype=F)
    with np.errstate(over="ignore", invalid="ignore"):
        n = np.rint(x * LOG2E).astype(F)
        r = (x - n * C1).astype(F)
        r = (r + n * C2).astype(F)
        q = P0
        q = q * r + P1
        q = q * r + P2
        q = q * r + P3
        q = q * r + P4
        p = (q * (r * r) + r + F(1.0)).astype(F)
        bits = ((np.clip(n, -127, 128).astype(np.int32) + 127) << 23).astype(np.int32)
        pow2 = bits.view(F)
        y = (p * pow2).astype(F)
    y = np.where(x >= EXP_HI, F(np.inf), y)
    y = np.where(x <= -EXP_HI, F(0.0), y)
    return y.astype(F)


def tanh_approx(x):
    x = np.asarray(x, dtype=F)
    z = np.abs(x)
    z2 = z * z
    q = T0 * z2 + T1
    q = q * z2 + T2
    q = q * z2 + T3
    q = q * z2 + T4
    small = (z + z * z2 * q).astype(F)
    with np.errstate(over="ignore"):
        big = (F(1.0) - F(2.0) / (exp_approx(F(2.0) * z) + F(1.0))).astype(F)
    t = np.where(z < F(0.625), small, big)
    return np.copysign(t, x).astype(F)


def sigmoid_approx(x):
    with np.errstate(over="ignore"):
        return (F(1.0) / (F(1.0) + exp_approx(-np.asarray(x, dtype=F)))).astype(F)


class Network:
    def __init__(self, doc):
        sd = doc["state_dict"]
        self.wih = np.array(sd["rec.weight_ih_l0"], dtype=F)     # 128 x 2
        self.whh = np.array(sd["rec.weight_hh_l0"], dtype=F)     # 128 x 32
        self.b = (np.array(sd["rec.bias_ih_l0"], dtype=F) + np.array(sd["rec.bias_hh_l0"], dtype=F)).astype(F)
        self.w = np.array(sd["lin.weight"], dtype=F)[0]
        self.bias = F(np.array(sd["lin.bias"], dtype=F).ravel()[0])
        self.h = np.zeros(32, F)
        self.c = np.zeros(32, F)

    def forward(self, sample, cond):
        x = np.array([sample, cond], dtype=F)
        pre = (self.wih @ x + self.whh @ self.h + self.b).astype(F)
        i_, f_, g_, o_ = pre[0:32], pre[32:64], pre[64:96], pre[96:128]
        ft = sigmoid_approx(f_)
        it = sigmoid_approx(i_)
        ot = sigmoid_approx(o_)
        self.c = (it * tanh_approx(g_) + ft * self.c).astype(F)
        self.h = (ot * tanh_approx(self.c)).astype(F)
        y = F(np.dot(self.w, self.h) + self.bias)
        return F(y + F(sample))


def run_reference(doc, x, cond):
    net = Network(doc)
    return np.array([net.forward(s, cond) for s in x], dtype=F)


def run_torch(doc, x, cond):
    import torch
    torch.set_num_threads(1)
    sd = doc["state_dict"]
    rec = torch.nn.LSTM(2, 32, batch_first=True)
    lin = torch.nn.Linear(32, 1)
    with torch.no_grad():
        rec.weight_ih_l0.copy_(torch.tensor(sd["rec.weight_ih_l0"], dtype=torch.float32))
        rec.weight_hh_l0.copy_(torch.tensor(sd["rec.weight_hh_l0"], dtype=torch.float32))
        rec.bias_ih_l0.copy_(torch.tensor(sd["rec.bias_ih_l0"], dtype=torch.float32))
        rec.bias_hh_l0.copy_(torch.tensor(sd["rec.bias_hh_l0"], dtype=torch.float32))
        lin.weight.copy_(torch.tensor(sd["lin.weight"], dtype=torch.float32))
        lin.bias.copy_(torch.tensor(sd["lin.bias"], dtype=torch.float32))
        inp = torch.tensor(np.stack([x, np.full_like(x, cond)], -1)[None], dtype=torch.float32)
        h, _ = rec(inp)
        return (lin(h)[0, :, 0] + inp[0, :, 0]).numpy()


def fixture_input(n=256):
    """A deterministic, guitar-like excitation: a decaying plucked tone with a
    loud attack (drives the gates into saturation) and a quiet tail."""
    t = np.arange(n) / 48000.0
    env = np.exp(-t * 60.0)
    x = 0.8 * env * (np.sin(2 * np.pi * 330.0 * t) + 0.5 * np.sin(2 * np.pi * 660.0 * t + 0.3)
                     + 0.25 * np.sin(2 * np.pi * 1320.0 * t + 1.1))
    return x.astype(F)


def main(argv=None):
    ap = argparse.ArgumentParser()
    ap.add_argument("--models-dir", default=os.path.join(ROOT, "resources", "models"))
    ap.add_argument("--fixture", default=os.path.join(ROOT, "tests", "data", "model_reference.json"))
    ap.add_argument("--conditioning", type=float, default=0.5)
    args = ap.parse_args(argv)
    cond = F(args.conditioning)
    x = fixture_input()
    fixture = {"description": "expected outputs of the shipped model files, run one sample at a time "
                              "from zero state on 'input' with the constant 'conditioning'; float32 "
                              "reference with the single-precision exp/tanh approximations",
               "sample_rate": 48000, "conditioning": float(cond),
               "input": [float(v) for v in x], "expected": {}}
    ok = True
    for name in ("ts808.json", "jcm800zr.json"):
        path = os.path.join(args.models_dir, name)
        if not os.path.exists(path):
            print("%s missing" % path)
            ok = False
            continue
        doc = json.load(open(path))
        ref = run_reference(doc, x, cond)
        tor = run_torch(doc, x, cond)
        diff = float(np.max(np.abs(ref - tor)))
        print("%s: reference vs PyTorch max |diff| = %.3g over %d samples (output peak %.3f)" % (
            name, diff, len(x), float(np.max(np.abs(ref)))))
        fixture["expected"][name] = ["%.9g" % v for v in ref]
        fixture["expected"][name] = [float(v) for v in fixture["expected"][name]]
    if ok:
        os.makedirs(os.path.dirname(args.fixture), exist_ok=True)
        with open(args.fixture, "w") as f:
            json.dump(fixture, f, indent=0)
            f.write("\n")
        print("wrote %s" % args.fixture)


if __name__ == "__main__":
    main()
