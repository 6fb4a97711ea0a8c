#!/usr/bin/python3
"""Reference circuits of the two neural models and their simulation.

The training targets come from these circuits, simulated at 384 kHz by the
small Newton solver in circuit.c (built on first use with gcc) and brought
down to 48 kHz with a polyphase low-pass.  Eight times the output rate keeps
the targets clean of aliasing: at 96 kHz the folded harmonics of a 5 kHz
tone at -12 dBFS sat 23 dB (overdrive, full drive) and 32 dB (amp, full
gain) below the harmonics, and the networks learned them as part of the
sound; at 384 kHz they sit 64 and 60 dB below.  `--check` runs the same netlist
through ngspice on a short clip and prints the agreement.

Overdrive ("ts808"): op-amp overdrive, input 0 dBFS = 1 V peak.
  input coupling 1 uF into 510 k (0.3 Hz), buffer (ideal: the op-amp input
  takes the coupled node directly)
  clipping stage, non-inverting: op-amp gain 2e5, output resistance 75 ohm
    - input to ground: 4.7 k + 47 nF (720 Hz)
    feedback (output to - input): 51 k + drive pot (500 k, audio taper) in
    parallel with 51 pF and two anti-parallel 1N914-type diodes
    (Is = 2.52 nA, N = 1.752)
  tone section at mid rotation: 1 k + 220 nF low-pass (723 Hz), then a
    non-inverting stage restoring treble: feedback 10 k, to ground 10 k +
    22 nF (shelf from 361 Hz to 723 Hz, +6 dB)
  output coupling 1 uF into the 100 k level pot; level fixed (OUT_GAIN_TS)
  knob 0..1 = drive pot rotation; audio taper R = 500 k (100^k - 1) / 99

Amp ("jcm800zr"): three 12AX7 stages, 300 V supply.
  Koren triode: mu 100, ex 1.4, kg1 1060, kp 600, kvb 300; grid current
  Ig = 6.06e-4 (ln(1 + exp(13.9 Vgk)) / 13.9)^1.354; Cgk 1.6 pF, Cgp 1.7 pF.
  V1: grid stopper 68 k, plate 100 k, cathode 2.7 k || 0.68 uF
  coupling 22 nF into the 1 M audio-taper gain pot (1 % end resistance),
    470 pF bright capacitor across the upper part; knob 0..1 = rotation,
    R_lower = 1 M (0.01 + 0.99 (100^k - 1) / 99)
  V2: wiper, grid stopper 470 k, plate 100 k, cathode 10 k unbypassed
    (cold stage)
  coupling 22 nF, 1 M grid leak, V3: grid stopper 470 k, plate 100 k,
    cathode 1.5 k || 22 uF
  output coupling 22 nF into 1 M; out = -V / OUT_SCALE_AMP (three stages
    invert; the sign is flipped so the skip connection of the network helps)

Usage:
  /usr/bin/python3 tools/models/circuits.py --check        # vs ngspice
  /usr/bin/python3 tools/models/circuits.py --plot-dc      # DC bias report
"""

import argparse
import ctypes
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy import signal

HERE = os.path.dirname(os.path.abspath(__file__))
OUT_RATE = 48000
OVERSAMPLING = 8
SIM_RATE = OUT_RATE * OVERSAMPLING
OUT_GAIN_TS = 0.5       # fixed level of the overdrive
OUT_SCALE_AMP = 160.0   # volts at the last plate for full scale

_lib = None


def lib():
    global _lib
    if _lib is None:
        so = os.path.join(tempfile.gettempdir(), "vantor_circuit_%d.so" % os.getuid())
        src = os.path.join(HERE, "circuit.c")
        if not os.path.exists(so) or os.path.getmtime(so) < os.path.getmtime(src):
            subprocess.check_call(["gcc", "-O2", "-shared", "-fPIC", "-o", so, src, "-lm"])
        _lib = ctypes.CDLL(so)
        _lib.simulate.restype = ctypes.c_int
    return _lib


class Netlist:
    def __init__(self):
        self.nodes = {"0": 0, "in": 1, "vcc": 2}
        self.elems = []   # (type, nodes[4], params[8], spice name)

    def n(self, name):
        if name not in self.nodes:
            self.nodes[name] = len(self.nodes)
        return self.nodes[name]

    def _add(self, t, nodes, params):
        nodes = [self.n(x) for x in nodes] + [0] * (4 - len(nodes))
        self.elems.append((t, nodes, list(params) + [0.0] * (8 - len(params))))

    def R(self, a, b, r):
        self._add(0, [a, b], [r])

    def C(self, a, b, c):
        self._add(1, [a, b], [c])

    def D(self, a, k, is_=2.52e-9, n=1.752):
        self._add(2, [a, k], [is_, n])

    def G(self, out, ref, cp, cn, gm):
        self._add(3, [out, ref, cp, cn], [gm])

    def opamp(self, plus, minus, out, gain=2e5, rout=75.0):
        self.G(out, "0", plus, minus, gain / rout)
        self.R(out, "0", rout)

    def triode(self, p, g, k, mu=100.0, ex=1.4, kg1=1060.0, kp=600.0, kvb=300.0,
               gg=6.06e-4, cg=13.9, xi=1.354, cgk=1.6e-12, cgp=1.7e-12):
        self._add(4, [p, g, k], [mu, ex, kg1, kp, kvb, gg, cg, xi])
        if cgk:
            self.C(g, k, cgk)
        if cgp:
            self.C(g, p, cgp)

    def arrays(self):
        et = np.array([e[0] for e in self.elems], dtype=np.int32)
        en = np.array([e[1] for e in self.elems], dtype=np.int32).ravel()
        ep = np.array([e[2] for e in self.elems], dtype=np.float64).ravel()
        return et, en, ep

    def simulate(self, x, vcc, out, fs=SIM_RATE, maxstep=5.0):
        et, en, ep = self.arrays()
        x = np.ascontiguousarray(x, dtype=np.float64)
        y = np.zeros_like(x)
        vdc = np.zeros(len(self.nodes))
        P = lambda a, t: a.ctypes.data_as(ctypes.POINTER(t))
        fails = lib().simulate(len(self.nodes), len(self.elems), P(et, ctypes.c_int), P(en, ctypes.c_int),
                               P(ep, ctypes.c_double), ctypes.c_double(vcc), ctypes.c_double(fs),
                               len(x), P(x, ctypes.c_double), self.nodes[out], P(y, ctypes.c_double),
                               ctypes.c_double(maxstep), P(vdc, ctypes.c_double))
        if fails < 0:
            raise RuntimeError("no DC solution")
        self.vdc = {k: vdc[i] for k, i in self.nodes.items()}
        self.fails = fails
        return y

    def spice(self, vcc, t, x, out_file, out, step):
        names = {v: k for k, v in self.nodes.items()}
        L = ["* generated by circuits.py", ".model DX D(IS=2.52n N=1.752)"]
        L.append("Vcc vcc 0 DC %g" % vcc)
        L.append("Vin in 0 PWL(")
        L.extend("+ %.12g %.12g" % (a, b) for a, b in zip(t, x))
        L.append("+ )")
        tstop = t[-1]
        for i, (t, nd, p) in enumerate(self.elems):
            a, b, c, d = (names[x] for x in nd)
            if t == 0:
                L.append("R%d %s %s %.9g" % (i, a, b, p[0]))
            elif t == 1:
                L.append("C%d %s %s %.9g" % (i, a, b, p[0]))
            elif t == 2:
                L.append("D%d %s %s DX" % (i, a, b))
            elif t == 3:
                L.append("G%d %s %s %s %s %.9g" % (i, b, a, c, d, p[0]))
            elif t == 4:
                mu, ex, kg1, kp, kvb, gg, cg, xi = p
                e1 = "(V(%s,%s)/%g*ln(1+exp(%g*(1/%g+V(%s,%s)/sqrt(%g+V(%s,%s)*V(%s,%s))))))" % (
                    a, c, kp, kp, mu, b, c, kvb, a, c, a, c)
                L.append("B%dp %s %s I=2/%g*pwr(uramp(%s),%g)" % (i, a, c, kg1, e1, ex))
                L.append("B%dg %s %s I=%g*pwr(ln(1+exp(%g*V(%s,%s)))/%g,%g)" % (i, b, c, gg, cg, b, c, cg, xi))
        L.append(".options method=trap reltol=1e-6 abstol=1e-12 vntol=1e-7 gmin=1e-12")
        L.append(".tran %.9g %.9g 0 %.9g" % (step, tstop, step))
        L.append(".control\nrun\nwrdata %s V(%s)\n.endc\n.end" % (out_file, out))
        return "\n".join(L) + "\n"


def audio_taper(k, ratio=100.0):
    return (ratio ** np.clip(k, 0.0, 1.0) - 1.0) / (ratio - 1.0)


def ts808_netlist(drive):
    nl = Netlist()
    nl.C("in", "b", 1e-6)
    nl.R("b", "0", 510e3)
    # clipping stage
    nl.opamp("b", "m", "o")
    nl.R("m", "c1", 4.7e3)
    nl.C("c1", "0", 47e-9)
    nl.R("o", "m", 51e3 + 500e3 * audio_taper(drive) + 1.0)
    nl.C("o", "m", 51e-12)
    nl.D("o", "m")
    nl.D("m", "o")
    # tone at mid rotation
    nl.R("o", "t", 1e3)
    nl.C("t", "0", 220e-9)
    nl.opamp("t", "m2", "o2")
    nl.R("o2", "m2", 10e3)
    nl.R("m2", "c2", 10e3)
    nl.C("c2", "0", 22e-9)
    # output coupling into the level pot
    nl.C("o2", "out", 1e-6)
    nl.R("out", "0", 100e3)
    return nl


def amp_netlist(gain):
    nl = Netlist()
    # V1
    nl.R("in", "g1", 68e3)
    nl.triode("p1", "g1", "k1")
    nl.R("vcc", "p1", 100e3)
    nl.R("k1", "0", 2.7e3)
    nl.C("k1", "0", 0.68e-6)
    # gain pot with bright capacitor
    nl.C("p1", "t1", 22e-9)
    lower = 1e6 * (0.01 + 0.99 * audio_taper(gain))
    nl.R("t1", "w1", max(1e6 - lower, 1.0))
    nl.R("w1", "0", lower)
    nl.C("t1", "w1", 470e-12)
    # V2, cold stage
    nl.R("w1", "g2", 470e3)
    nl.triode("p2", "g2", "k2")
    nl.R("vcc", "p2", 100e3)
    nl.R("k2", "0", 10e3)
    # V3
    nl.C("p2", "c3", 22e-9)
    nl.R("c3", "0", 1e6)
    nl.R("c3", "g3", 470e3)
    nl.triode("p3", "g3", "k3")
    nl.R("vcc", "p3", 100e3)
    nl.R("k3", "0", 1.5e3)
    nl.C("k3", "0", 22e-6)
    nl.C("p3", "out", 22e-9)
    nl.R("out", "0", 1e6)
    return nl


def run_circuit(kind, x48, knob, return_sim_rate=False):
    """Process a 48 kHz input (1.0 = 1 V) through the circuit at SIM_RATE."""
    x_sim = signal.resample_poly(np.asarray(x48, dtype=np.float64), OVERSAMPLING, 1)
    if kind == "ts808":
        nl = ts808_netlist(knob)
        y_sim = nl.simulate(x_sim, 0.0, "out", maxstep=0.5) * OUT_GAIN_TS
    elif kind == "amp":
        nl = amp_netlist(knob)
        y_sim = -nl.simulate(x_sim, 300.0, "out", maxstep=20.0) / OUT_SCALE_AMP
    else:
        raise ValueError(kind)
    if nl.fails:
        print("warning: %d samples without convergence" % nl.fails, file=sys.stderr)
    if return_sim_rate:
        return y_sim, x_sim, nl
    return signal.resample_poly(y_sim, 1, OVERSAMPLING)


def check_ngspice(kind, knob, seconds=0.15, seed=7):
    """Compare the solver with ngspice on a short clip (at SIM_RATE)."""
    sys.path.insert(0, os.path.dirname(HERE))
    import synth_di
    x48 = synth_di.performance(seconds + 0.3, OUT_RATE, seed, synth_di.parse_mix("chords=1,chug=1,lead=0,arp=0,silence=0"))
    x48 = x48[int(0.25 * OUT_RATE):]
    x48 = x48 / np.max(np.abs(x48)) * 0.5
    # both solvers start from the DC point of a silent input
    x48 *= np.minimum(1.0, np.arange(len(x48)) / (0.005 * OUT_RATE))
    y_sim, x_sim, nl = run_circuit(kind, x48, knob, return_sim_rate=True)
    vcc = 300.0 if kind == "amp" else 0.0
    step = 1.0 / SIM_RATE
    with tempfile.TemporaryDirectory() as td:
        res = os.path.join(td, "out.txt")
        t = np.arange(len(x_sim)) * step
        cir = os.path.join(td, "c.cir")
        open(cir, "w").write(nl.spice(vcc, t, x_sim, res, "out", step))
        t0 = time.time()
        subprocess.run(["ngspice", "-b", cir], capture_output=True, text=True)
        t_spice = time.time() - t0
        d = np.loadtxt(res)
    ys = np.interp(t, d[:, 0], d[:, 1])
    ys = ys * (OUT_GAIN_TS if kind == "ts808" else -1.0 / OUT_SCALE_AMP)
    skip = int(0.01 * SIM_RATE)
    err = ys[skip:] - y_sim[skip:]
    esr = np.sum(err ** 2) / np.sum(ys[skip:] ** 2)
    print("%s knob %.2f: ngspice vs solver over %.2f s: ESR %.2e, max |diff| %.2e (peak %.3f), ngspice %.1f s" % (
        kind, knob, len(t) * step, esr, np.max(np.abs(err)), np.max(np.abs(ys)), t_spice))
    return esr


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--dc", action="store_true")
    args = ap.parse_args()
    if args.dc:
        for g in (0.0, 0.5, 1.0):
            _, _, nl = run_circuit("amp", np.zeros(4800), g, return_sim_rate=True)
            print("amp gain %.1f:" % g, {k: round(v, 2) for k, v in nl.vdc.items()})
    if args.check:
        for kind, k in (("ts808", 0.0), ("ts808", 1.0), ("amp", 0.5), ("amp", 1.0)):
            check_ngspice(kind, k)


if __name__ == "__main__":
    main()
