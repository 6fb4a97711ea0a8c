#!/usr/bin/python3
"""Fine-tunes a trained model so that it aliases less (teacher and student).

The trained network, frozen, is the teacher.  Sines through it, with their
non-harmonic components removed, are alias-free targets; a copy of it, the
student, learns them together with the circuit data of train.py, so it
keeps the circuit's sound while it stops folding harmonics back into the
band (after Carson, Valimaki, Wright and Bilbao, "Anti-aliasing of neural
distortion effects via model fine tuning", 2025).

Sine targets: every sine has a whole number of hertz, so one second at
48 kHz holds a whole number of its periods and of every harmonic's.  The
teacher runs 1.5 s from zero state; its last second is exactly periodic,
and its DFT has the harmonics on the bins k f0 and the aliases elsewhere.
Keeping the bins k f0 below Nyquist gives the target, indexed by the phase
(sample number modulo 48000).  With --sine-targets circuit the same is done
to the circuit's output, simulated at its own rate: the teachers learned
even harmonics and folded targets that the circuits do not have, and the
circuit's harmonics agree with the circuit data the student also learns.
A training example starts at a phase that is a multiple of STATE_STRIDE
samples, from the teacher's LSTM state at that phase (so that slow
settling of the circuit's coupling and bias networks needs no long
warm-up), warms up on its own for train.WARM samples and is then scored.
Frequencies are coprime to 30, so that no folded harmonic lands on a
harmonic (they would stay in the target).

Checkpoints: <ckpt-dir>/<model>_aa_last.pt (resume point) and
<model>_aa_best.pt: among the validations where every knob value keeps its
held-out ESR below the goal, the one whose aliasing at full knob (-12 dBFS;
1009, 3001 and 5003 Hz) is furthest below the goals.  With
--average-half-life the validations and that checkpoint take an
exponential average of the weights over the updates instead of the
weights themselves.  History in <model>_aa_history.json.

  nice -n 19 /usr/bin/python3 tools/models/antialias.py --model ts808 --minutes 90
"""

import argparse
import json
import math
import os
import sys
import time
import zlib

import numpy as np
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import aliasing  # noqa: E402
import circuits  # noqa: E402
import train  # noqa: E402

RATE = train.RATE
STATE_STRIDE = 500
ESR_GOAL = {"ts808": 0.02, "amp": 0.05}
ALIAS_GOAL_DB = {1009: -50.0, 3001: -40.0, 5003: -40.0}   # at full knob, -12 dBFS
STRETCH_MARGIN_DB = 5.0          # the stretch goal: this far past every aliasing goal
PAST_STRETCH_SCORE = -1000.0     # keep_score's base for validations past the stretch goal
VAL_KNOBS = (0.0, 0.5, 1.0)
SEG = 8192


def sine_frequencies(rng, n, low_hz=60.0, high_hz=9000.0):
    out = []
    while len(out) < n:
        f = int(round(math.exp(rng.uniform(math.log(low_hz), math.log(high_hz)))))
        if math.gcd(f, 30) == 1:
            out.append(f)
    return np.array(out)


def harmonics_only(second, freqs):
    """Each row's one periodic second with every bin but DC and the
    harmonics of its frequency removed."""
    spectrum = np.fft.rfft(second, axis=1)
    keep = np.zeros_like(spectrum)
    for r, fr in enumerate(freqs):
        bins = np.arange(0, RATE // 2 + 1, fr)
        keep[r, bins] = spectrum[r, bins]
    return np.fft.irfft(keep, RATE, axis=1)


def circuit_outputs(kind, x, knobs):
    """Each row of x through the circuit (simulated at the circuit's own
    rate, so its harmonics are the circuit's and do not fold)."""
    return np.stack([circuits.run_circuit(kind, row, float(k)) for row, k in zip(x, knobs)])


@torch.no_grad()
def sine_targets(teacher, freqs, levels_db, knobs, batch=128, circuit_kind=None):
    """-> inputs and alias-free targets over one second (indexed by phase),
    the teacher's LSTM state at every STATE_STRIDE-th phase, and its
    non-harmonic over harmonic energy per sine (dB).  With circuit_kind the
    targets are the circuit's harmonics instead of the teacher's."""
    settle = RATE // 2
    n = np.arange(settle + RATE)
    phases = RATE // STATE_STRIDE
    xs, ys, hs, cs, drift, alias = [], [], [], [], [], []
    for b0 in range(0, len(freqs), batch):
        f = freqs[b0:b0 + batch]
        amp = 10 ** (levels_db[b0:b0 + batch] / 20)
        x = (amp[:, None] * np.sin(2 * np.pi * f[:, None] * n[None] / RATE)).astype(np.float32)
        inp = torch.from_numpy(np.stack([x, np.broadcast_to(knobs[b0:b0 + batch, None], x.shape)], -1)
                               .astype(np.float32))
        state, outs = None, []
        h_at = np.zeros((len(f), phases, 32), np.float32)
        c_at = np.zeros((len(f), phases, 32), np.float32)
        for i in range(0, len(n), STATE_STRIDE):
            if i >= settle:
                j = (i % RATE) // STATE_STRIDE
                h_at[:, j], c_at[:, j] = state[0][0].numpy(), state[1][0].numpy()
            o, state = teacher(inp[:, i:i + STATE_STRIDE], state)
            outs.append(o[..., 0])
        y = torch.cat(outs, 1).numpy().astype(np.float64)
        second = y[:, settle:]
        teacher_clean = harmonics_only(second, f)
        alias.append(10 * np.log10(np.sum((second - teacher_clean) ** 2, 1) / np.sum(teacher_clean ** 2, 1)))
        if circuit_kind:
            y = circuit_outputs(circuit_kind, x, knobs[b0:b0 + batch])
            second = y[:, settle:]
            clean = harmonics_only(second, f)
            print("circuit: %d of %d sines" % (b0 + len(f), len(freqs)), flush=True)
        else:
            clean = teacher_clean
        # one period back from the end of the settling must already look the same
        drift.append(np.sqrt(np.mean((y[:, settle - RATE // 4:settle] - y[:, -RATE // 4:]) ** 2, 1)
                             / np.mean(second ** 2, 1)))
        # index by phase (sample number modulo one second)
        xs.append(np.roll(x[:, settle:], settle % RATE, axis=1))
        ys.append(np.roll(clean, settle % RATE, axis=1).astype(np.float32))
        hs.append(h_at)
        cs.append(c_at)
    drift, alias = np.concatenate(drift), np.concatenate(alias)
    print("%d sines: the %s settled to %.1f dB at worst after %.2f s; the teacher's non-harmonic over "
          "harmonic energy %.1f dB median, %.1f dB worst" % (
              len(freqs), "circuit" if circuit_kind else "teacher", 20 * np.log10(drift.max() + 1e-30),
              (settle - RATE // 4) / RATE, np.median(alias), alias.max()), flush=True)
    return np.concatenate(xs), np.concatenate(ys), np.concatenate(hs), np.concatenate(cs), alias


@torch.no_grad()
def alias_figures(model, knobs=VAL_KNOBS, freqs=tuple(ALIAS_GOAL_DB), level_db=-12.0):
    tones = [aliasing.tone(f, level_db) for f in freqs]
    inp = np.zeros((len(knobs) * len(freqs), len(tones[0]), 2), np.float32)
    for i, k in enumerate(knobs):
        for j, t in enumerate(tones):
            inp[i * len(freqs) + j, :, 0] = t
            inp[i * len(freqs) + j, :, 1] = k
    out = train.run_chunked(model, inp)
    res = {}
    for i, k in enumerate(knobs):
        for j, f in enumerate(freqs):
            res["%.1f/%d" % (k, f)] = aliasing.measure(out[i * len(freqs) + j], f)[0]
    return res


def fold_log_ratio(outputs, f0s, sample_numbers, energies, floor):
    """Mean over sines of log10(non-harmonic energy of the output over the
    target's energy, plus floor): in the log, the last decibels of folding
    weigh as much as the first.  The floor bounds the gradient, which grows
    as 1/sqrt(ratio): without it a network that barely distorts yet (a
    fresh one, at -100 dB) is pushed further down instead of learning the
    music.  Each output is projected off DC and the harmonics of its f0
    below Nyquist; sample_numbers are its phases (modulo one second)."""
    terms = []
    for o, f0, n, energy in zip(outputs, f0s, sample_numbers, energies):
        t = torch.from_numpy(n.astype(np.float64) / RATE)
        ks = torch.arange(1, int((RATE / 2 - 1) // f0) + 1, dtype=torch.float64)
        arg = 2 * math.pi * f0 * t[:, None] * ks[None]
        basis = torch.cat((torch.ones(len(t), 1, dtype=torch.float64), torch.cos(arg), torch.sin(arg)), 1)
        q = torch.linalg.qr(basis)[0].float()
        rest = o - q @ (q.T @ o)
        terms.append(torch.log10((rest ** 2).mean() / energy + floor))
    return torch.stack(terms).mean()


def esr_goals_met(kind, res, silence_trimmed_dbfs):
    return all(v["esr"] < ESR_GOAL[kind] for v in res.values()) and silence_trimmed_dbfs <= -55.0


def summary(per_knob, silence_trimmed_dbfs, aliasing_db, goals_met):
    """One validation on one line."""
    return "ESR %s | pre-emph %s | silence %.1f dBFS | aliasing %s | goals %s" % (
        " ".join("%s:%.4f" % (k, v["esr"]) for k, v in per_knob.items()),
        " ".join("%.4f" % v["esr_pe"] for v in per_knob.values()), silence_trimmed_dbfs,
        " ".join("%s:%.1f" % kv for kv in aliasing_db.items()), "ESR ok" if goals_met else "ESR MISSED")


def blend(kind, d, paths, weights, best_path):
    """Weight-space blends (1 - w) A + w B of two fine-tunes of one network:
    between a run that kept the ESR and one that went further against
    aliasing, the blend trades one for the other about linearly.  Keeps the
    blend closest to the aliasing goals among those that meet the ESR goals."""
    a, b = (torch.load(p)["model"] for p in paths)
    model = train.Model(train.CONFIG[kind]["in_gain"])
    best = float("inf")
    for w in weights:
        model.load_state_dict({name: (1 - w) * a[name] + w * b[name] for name in a})
        model.eval()
        res, _, _, sil_trim = train.validate(model, d)
        al = alias_figures(model)
        ok = esr_goals_met(kind, res, sil_trim)
        print("blend %.2f: %s" % (w, summary(res, sil_trim, al, ok)), flush=True)
        score = keep_score(kind, res, al, ok)
        if score < best:
            best = score
            torch.save({"model": model.state_dict(), "step": "blend %.2f" % w, "val": res, "aliasing": al,
                        "in_gain": model.in_gain, "blend": {"from": paths, "weight": w}}, best_path)
            print("best so far (%s)" % describe_score(best), flush=True)
    return best


def alias_excess(res):
    """dB by which the worst goal is missed at full knob (negative: all met)."""
    return max(res["1.0/%d" % f] - g for f, g in ALIAS_GOAL_DB.items())


def keep_score(kind, per_knob, aliasing_db, goals_met):
    """Rank of a validation for keeping its weights; lower is better.  Outside
    the ESR goals never; short of the stretch goal, by how far its aliasing
    is from the goals; past it, by its worst ESR against the goal, since a
    decibel more on tones already past every goal is worth less than
    fidelity on the music.  Past the stretch goal always ranks first."""
    if not goals_met:
        return float("inf")
    excess = alias_excess(aliasing_db)
    if excess > -STRETCH_MARGIN_DB:
        return excess
    return PAST_STRETCH_SCORE + max(v["esr"] / ESR_GOAL[kind] for v in per_knob.values())


def describe_score(score):
    if score == float("inf"):
        return "none inside the ESR goals"
    if score < PAST_STRETCH_SCORE + 10:
        return "past the stretch goal, worst ESR %.3f of its goal" % (score - PAST_STRETCH_SCORE)
    return "aliasing %.1f dB from the goals" % score


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--model", choices=list(train.CONFIG), required=True)
    ap.add_argument("--minutes", type=float, default=60.0)
    ap.add_argument("--ckpt-dir", default=os.path.join(HERE, "checkpoints"))
    ap.add_argument("--data-dir", default="/tmp/vantor_model_data_antialias",
                    help="circuit data cache (its own: shorter performances than train.py's)")
    ap.add_argument("--teacher", default=None, help="checkpoint of the teacher (default: <model>_best.pt)")
    ap.add_argument("--performances", type=int, default=1, help="circuit performances per trained knob value")
    ap.add_argument("--train-seconds", type=float, default=20.0, help="length of each circuit performance")
    ap.add_argument("--sines", type=int, default=256)
    ap.add_argument("--sine-targets", choices=("teacher", "circuit"), default="teacher",
                    help="whose harmonics the sine targets keep: the teacher's, or the circuit's own "
                         "(simulated at its rate; the teacher still gives the starting states)")
    ap.add_argument("--sine-max-dbfs", type=float, default=None,
                    help="train only on the sines at or below this level")
    ap.add_argument("--sine-min-hz", type=float, default=0.0,
                    help="train only on the sines at or above this frequency")
    ap.add_argument("--sine-rows", type=int, default=14, help="rows of each batch that are sines")
    ap.add_argument("--sine-weight", type=float, default=1.0)
    ap.add_argument("--plain-weight", type=float, default=1.0)
    ap.add_argument("--sil-weight", type=float, default=0.01)
    ap.add_argument("--dc-weight", type=float, default=1.0,
                    help="weight of the squared mean error over each stretch of an update (the error below "
                         "about 50 Hz)")
    ap.add_argument("--fold-weight", type=float, default=0.0,
                    help="weight of the log of the non-harmonic energy in the student's sines")
    ap.add_argument("--fold-floor-db", type=float, default=-120.0,
                    help="aliasing below which the folding term stops pulling (dB of the target's energy)")
    ap.add_argument("--fold-min-hz", type=float, default=400.0,
                    help="lowest sine frequency that the log term sees")
    ap.add_argument("--lr", type=float, default=2e-4)
    ap.add_argument("--lr-half-life", type=float, default=3000)
    ap.add_argument("--lr-floor", type=float, default=2e-5)
    ap.add_argument("--val-minutes", type=float, default=6.0)
    ap.add_argument("--average-half-life", type=float, default=0.0,
                    help="validate and keep an exponential average of the weights over the updates, with this "
                         "half-life in updates, instead of the weights themselves (0: off)")
    ap.add_argument("--student", default=None,
                    help="checkpoint the student starts from on a fresh run (default: a copy of the teacher)")
    ap.add_argument("--from-scratch", action="store_true",
                    help="the student starts from fresh weights on a fresh run (a network trained with the "
                         "sines from its first update; use a training-sized --lr)")
    ap.add_argument("--sine-start", choices=("teacher", "rest"), default=None,
                    help="state a sine example starts from: the teacher's at its phase, or rest like the "
                         "circuit examples (default: rest with --from-scratch, where the teacher's state "
                         "means nothing to the student, else teacher)")
    ap.add_argument("--segment", type=int, default=SEG,
                    help="scored samples per example, in one run of the state (train.py uses %d)" % train.SEG)
    ap.add_argument("--from-best", action="store_true",
                    help="resume from <model>_aa_best.pt with a fresh optimiser (after a run drifted off the ESR goals)")
    ap.add_argument("--blend", nargs=2, metavar=("A", "B"),
                    help="no training: validate blends of checkpoints A and B at --blend-weights and keep "
                         "the best as <model>_aa_best.pt")
    ap.add_argument("--blend-weights", default="0.3,0.4,0.5,0.6,0.7")
    args = ap.parse_args()
    torch.set_num_threads(1)
    kind = args.model
    train.PERFORMANCES = args.performances
    train.TRAIN_SECONDS = args.train_seconds
    train.TYPICAL_PERFORMANCES = min(train.TYPICAL_PERFORMANCES, args.performances)
    d = train.dataset(kind, args.data_dir)
    tx, ty, tk = d["train_x"], d["train_y"], d["train_k"]
    if args.blend:
        best = blend(kind, d, args.blend, [float(w) for w in args.blend_weights.split(",")],
                     os.path.join(args.ckpt_dir, "%s_aa_best.pt" % kind))
        print("best blend: %s" % describe_score(best))
        return
    e_pe = np.array([np.mean(train.pre_emph(ty[i:i + 1]) ** 2) for i in range(len(tk))], np.float32)
    e_plain = np.array([np.mean(ty[i] ** 2) for i in range(len(tk))], np.float32)

    in_gain = train.CONFIG[kind]["in_gain"]
    teacher_path = args.teacher or os.path.join(args.ckpt_dir, "%s_best.pt" % kind)
    teacher = train.Model(in_gain)
    teacher.load_state_dict(torch.load(teacher_path)["model"])
    teacher.eval()
    rng = np.random.default_rng(4242 if kind == "ts808" else 4343)
    freqs = sine_frequencies(rng, args.sines)
    # up to 3 dB above the DI's full scale: pedals and the Assault boost drive the amp harder
    levels = rng.uniform(-36.0, 3.0, args.sines)
    knobs = np.where(rng.random(args.sines) < 0.5, rng.choice(train.TRAIN_KNOBS, args.sines),
                     rng.uniform(0.0, 1.0, args.sines)).astype(np.float32)
    t0 = time.time()
    # the targets take many minutes: keep them beside the circuit data, keyed by what makes them
    with open(teacher_path, "rb") as f:
        teacher_id = "%08x" % (zlib.crc32(f.read()) & 0xffffffff)
    source = "" if args.sine_targets == "teacher" else "_circuit%dk" % (circuits.SIM_RATE // 1000)
    cache = os.path.join(args.data_dir, "%s_sines_%d_%s%s.npz" % (kind, args.sines, teacher_id, source))
    z = np.load(cache) if os.path.exists(cache) else None
    if z is not None and "alias_db" in z:
        sx, sy, sh, sc, s_alias = z["x"], z["y"], z["h"], z["c"], z["alias_db"]
        print("sine targets from %s" % cache, flush=True)
    else:
        sx, sy, sh, sc, s_alias = sine_targets(
            teacher, freqs, levels, knobs, circuit_kind=kind if args.sine_targets == "circuit" else None)
        np.savez(cache + ".tmp.npz", x=sx, y=sy, h=sh, c=sc, alias_db=s_alias)
        os.replace(cache + ".tmp.npz", cache)
        print("sine targets in %.0f s" % (time.time() - t0), flush=True)
    # Most sines hardly alias; half of the sine rows are drawn in proportion
    # to how much the teacher aliases on them, so the updates meet the fold.
    alias_share = 10 ** (s_alias / 10)
    sine_odds = 0.5 / len(s_alias) + 0.5 * alias_share / alias_share.sum()
    # The networks never heard a sustained loud tone: far outside the DI's
    # range they are far off the circuit, and learning that costs the DI.
    chosen = freqs >= args.sine_min_hz
    if args.sine_max_dbfs is not None:
        chosen &= levels <= args.sine_max_dbfs
    sine_odds = np.where(chosen, sine_odds, 0.0)
    sine_odds /= sine_odds.sum()
    print("training on %d of %d sines" % (chosen.sum(), len(chosen)), flush=True)
    s_pe = np.mean(train.pre_emph(sy) ** 2, 1).astype(np.float32)
    s_plain = np.mean(sy ** 2, 1).astype(np.float32)

    torch.manual_seed(1234)
    model = train.Model(in_gain)
    if not args.from_scratch:
        model.load_state_dict(torch.load(args.student)["model"] if args.student else teacher.state_dict())
    opt = torch.optim.Adam(model.parameters(), lr=args.lr)
    # At a learning rate that still moves the aliasing, the held-out ESR of
    # the raw weights scatters by about 0.003 from one validation to the
    # next; the validations read an average over the last updates instead.
    averaged = train.Model(in_gain) if args.average_half_life > 0 else model
    averaged.load_state_dict(model.state_dict())
    keep = 0.5 ** (1.0 / args.average_half_life) if args.average_half_life > 0 else 0.0
    last = os.path.join(args.ckpt_dir, "%s_aa_last.pt" % kind)
    best_path = os.path.join(args.ckpt_dir, "%s_aa_best.pt" % kind)
    hist_path = os.path.join(args.ckpt_dir, "%s_aa_history.json" % kind)
    step, best, history, cpu_s = 0, float("inf"), [], 0.0
    if os.path.exists(last):
        ck = torch.load(last)
        model.load_state_dict(ck["model"])
        if averaged is not model:
            averaged.load_state_dict(ck.get("averaged", ck["model"]))
        opt.load_state_dict(ck["opt"])
        step, best, cpu_s = ck["step"], ck["best"], ck["cpu_seconds"]
        history = json.load(open(hist_path)) if os.path.exists(hist_path) else []
        if args.from_best:
            model.load_state_dict(torch.load(best_path)["model"])
            averaged.load_state_dict(model.state_dict())
            opt = torch.optim.Adam(model.parameters(), lr=args.lr)
        print("resumed at step %d%s" % (step, " from the best checkpoint" if args.from_best else ""), flush=True)

    def validation():
        averaged.eval()
        res, m_tr, m_un, sil_trim = train.validate(averaged, d)
        al = alias_figures(averaged)
        ok = esr_goals_met(kind, res, sil_trim)
        return {"step": step, "cpu_seconds": cpu_s + time.process_time() - cpu0, "val_trained": m_tr,
                "val_unseen": m_un, "silence_trimmed_dbfs": sil_trim, "per_knob": res, "aliasing": al,
                "esr_goals_met": ok, "alias_excess_db": alias_excess(al)}

    def show(h):
        print("step %d: %s" % (h["step"], summary(h["per_knob"], h["silence_trimmed_dbfs"], h["aliasing"],
                                                   h["esr_goals_met"])), flush=True)

    def validate_and_keep_best(best, step):
        """Validates, keeps the checkpoint when it is the best so far, saves the run; returns the best score."""
        h = validation()
        history.append(h)
        show(h)
        score = keep_score(kind, h["per_knob"], h["aliasing"], h["esr_goals_met"])
        if score < best:
            best = score
            torch.save({"model": averaged.state_dict(), "step": step, "val": h["per_knob"],
                        "aliasing": h["aliasing"], "in_gain": in_gain}, best_path)
            print("best so far (%s)" % describe_score(score), flush=True)
        save(best)
        return best

    def save(best):
        torch.save({"model": model.state_dict(), "averaged": averaged.state_dict(), "opt": opt.state_dict(),
                    "step": step, "best": best,
                    "cpu_seconds": cpu_s + time.process_time() - cpu0}, last + ".tmp")
        os.replace(last + ".tmp", last)
        json.dump(history, open(hist_path + ".tmp", "w"))
        os.replace(hist_path + ".tmp", hist_path)

    cpu0 = time.process_time()
    if not history:
        h = validation()
        h["teacher"] = args.student is None and not args.from_scratch
        history.append(h)
        show(h)
    t_start = t_val = time.time()
    warm = train.WARM
    B, ns, nsin = train.BATCH, train.SILENT_PER_BATCH, args.sine_rows
    ncirc = B - ns - nsin
    L = warm + args.segment
    sine_from_rest = (args.sine_start or ("rest" if args.from_scratch else "teacher")) == "rest"
    fold_floor = 10 ** (args.fold_floor_db / 10)
    n_total = tx.shape[1]
    run_loss, run_n = 0.0, 0
    # seeded by the step, so that a resumed run draws new batches, not those it began with
    batches = np.random.default_rng(step + 17)
    while time.time() - t_start < args.minutes * 60:
        lr = max(args.lr_floor, args.lr * 0.5 ** (step / args.lr_half_life))
        for g in opt.param_groups:
            g["lr"] = lr
        x = np.zeros((B, L), np.float32)
        y = np.zeros((B, L), np.float32)
        k = np.zeros(B, np.float32)
        # silence at any knob value: the export trims one DC offset for all of them
        k[:ns] = batches.uniform(0.0, 1.0, ns)
        w_pe = np.zeros(B, np.float32)
        w_pl = np.zeros(B, np.float32)
        h0 = np.zeros((B, 32), np.float32)
        c0 = np.zeros((B, 32), np.float32)
        ci = batches.integers(0, len(tk), ncirc)
        off = batches.integers(0, n_total - L, ncirc)
        for r, (i, o) in enumerate(zip(ci, off)):
            x[ns + r], y[ns + r], k[ns + r] = tx[i, o:o + L], ty[i, o:o + L], tk[i]
            w_pe[ns + r], w_pl[ns + r] = 1.0 / e_pe[i], 1.0 / e_plain[i]
        si = batches.choice(len(sx), nsin, p=sine_odds)
        ph = batches.integers(0, RATE // STATE_STRIDE, nsin)
        idx = (ph[:, None] * STATE_STRIDE + np.arange(L)[None]) % RATE
        for r in range(nsin):
            row = ns + ncirc + r
            x[row], y[row], k[row] = sx[si[r], idx[r]], sy[si[r], idx[r]], knobs[si[r]]
            w_pe[row] = args.sine_weight / s_pe[si[r]]
            w_pl[row] = args.sine_weight / s_plain[si[r]]
            if not sine_from_rest:
                h0[row], c0[row] = sh[si[r], ph[r]], sc[si[r], ph[r]]
        fold_rows = [r for r in range(nsin) if freqs[si[r]] >= args.fold_min_hz]
        fold_out_rows = [ns + ncirc + r for r in fold_rows]
        fold_f0 = [float(freqs[si[r]]) for r in fold_rows]
        fold_energy = [float(s_plain[si[r]]) for r in fold_rows]

        inp = torch.from_numpy(np.stack([x, np.broadcast_to(k[:, None], x.shape)], -1).astype(np.float32))
        tgt = torch.from_numpy(y)
        wpe, wpl = torch.from_numpy(w_pe), torch.from_numpy(w_pl)
        model.train()
        with torch.no_grad():
            _, state = model(inp[:, :warm], (torch.from_numpy(h0)[None], torch.from_numpy(c0)[None]))
        prev_out = prev_tgt = tgt[:, warm - 1:warm]
        for c in range(warm, L, train.TBPTT):
            out, state = model(inp[:, c:c + train.TBPTT], state)
            out = out[..., 0]
            t = tgt[:, c:c + train.TBPTT]
            po, pt = torch.cat((prev_out, out), 1), torch.cat((prev_tgt, t), 1)
            err = (((po[:, 1:] - 0.95 * po[:, :-1]) - (pt[:, 1:] - 0.95 * pt[:, :-1])) ** 2).mean(1)
            plain = ((out - t) ** 2).mean(1)
            dc = (out - t).mean(1) ** 2
            music = slice(ns, None)
            loss = (err[music] * wpe[music]).mean() \
                + ((args.plain_weight * plain[music] + args.dc_weight * dc[music]) * wpl[music]).mean()
            sil = (out[:ns].mean(1) ** 2 + (out[:ns] ** 2).mean(1)).mean() / 1e-6
            loss = loss + args.sil_weight * sil
            if args.fold_weight > 0 and len(fold_rows):
                loss = loss + args.fold_weight * fold_log_ratio(
                    out[fold_out_rows], fold_f0, idx[fold_rows, c:c + train.TBPTT], fold_energy, fold_floor)
            opt.zero_grad()
            loss.backward()
            torch.nn.utils.clip_grad_norm_(model.parameters(), 1.0)
            opt.step()
            if averaged is not model:
                with torch.no_grad():
                    for a, p in zip(averaged.parameters(), model.parameters()):
                        a.mul_(keep).add_(p, alpha=1.0 - keep)
            state = tuple(s.detach() for s in state)
            prev_out, prev_tgt = out[:, -1:].detach(), t[:, -1:]
            step += 1
            run_loss += float(loss)
            run_n += 1
            if step % 100 == 0:
                print("step %d lr %.1e loss %.4f (%.0f CPU s)" % (
                    step, lr, run_loss / run_n, cpu_s + time.process_time() - cpu0), flush=True)
                run_loss, run_n = 0.0, 0
        if time.time() - t_val > args.val_minutes * 60:
            best = validate_and_keep_best(best, step)
            t_val = time.time()
    best = validate_and_keep_best(best, step)
    print("stopped at step %d, best: %s" % (step, describe_score(best)), flush=True)


if __name__ == "__main__":
    main()
