#!/usr/bin/python3
"""Trains the conditioned LSTM models (overdrive "ts808", amp "amp").

Network: torch.nn.LSTM(2, 32) named rec, Linear(32, 1) named lin, output =
lin(h) + input sample.  Inputs per time step: the audio sample times a
fixed input gain (folded into rec.weight_ih_l0[:, 0] at export) and the
knob value.

Data (deterministic, cached in --data-dir):
  training: PERFORMANCES synthetic DI performances per trained knob value
  (each its own seed, TRAIN_SECONDS long, starting with silence), run
  through the circuit of circuits.py at that knob value.  With one
  performance per knob value the networks reached a training ESR five times
  below the held-out one: they learn the clips, so more varied audio per
  knob value is what brings the held-out error down.  The first
  TYPICAL_PERFORMANCES draw their pickup from the typical range, the rest
  from a wide one (dark neck humbucker to bright bridge single coil);
  validation: one performance from another seed (VAL_SECONDS), run at every
  trained knob value and at UNSEEN knob values never used in training.

Loss: ESR of the 1 - 0.95 z^-1 pre-emphasised signals, plain ESR (weighted
by --plain-weight; the pre-emphasis alone leaves the 300-1000 Hz band, where
most of the plain error sits, almost unweighted) and a DC term, all
normalised by the energy of the target at that knob value (so quiet
settings count as much as loud ones), plus a penalty on the settled output
for an all-zero input (the chain has no DC blocker after the network).
With --knob-loss-power P each example's loss is further scaled by
(ESR of its knob value / mean ESR) ** P from the last validation.

With --ema D the validation, the best checkpoint and the export use an
exponential average of the weights over the recent updates (decay D per
update) instead of the latest weights: at a low learning rate the held-out
ESR of the latest weights still moves by 10-20 % between validations.

Checkpoints: <ckpt-dir>/<model>_last.pt (resume point, written every
--save-minutes) and <ckpt-dir>/<model>_best.pt (best validation ESR).  A
restart resumes from _last.pt.  History goes to <model>_history.json.

Usage (one process per model, low priority, single thread):
  nice -n 19 /usr/bin/python3 tools/models/train.py --model ts808 --minutes 60
"""

import argparse
import json
import math
import os
import sys
import time

import numpy as np
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))

import circuits  # noqa: E402
import synth_di  # noqa: E402
from training import checkpoint  # noqa: E402
from training.loss import pre_emphasised  # noqa: E402

RATE = 48000
TRAIN_KNOBS = [0.0, 0.2, 0.4, 0.6, 0.8, 1.0]
UNSEEN_KNOBS = [0.1, 0.5, 0.9]
TRAIN_SECONDS = 45.0
PERFORMANCES = 8
TYPICAL_PERFORMANCES = 4
VAL_SECONDS = 10.0
SETTLE = RATE // 10  # samples after a start from zero state that are not scored
CONFIG = {
    "ts808": {"in_gain": 10.0, "seed": 100, "lr_half_life": 6000},
    "amp": {"in_gain": 20.0, "seed": 200, "lr_half_life": 8000},
}
SEG = 24000          # 0.5 s segments
WARM = 1000          # warm-up samples before the loss starts
TBPTT = 1024
BATCH = 32
SILENT_PER_BATCH = 2


class Model(torch.nn.Module):
    def __init__(self, in_gain):
        super().__init__()
        self.rec = torch.nn.LSTM(2, 32, batch_first=True)
        self.lin = torch.nn.Linear(32, 1)
        self.in_gain = in_gain

    def forward(self, x, state=None):
        # x: (B, T, 2) = (sample, knob)
        scaled = torch.cat((x[..., :1] * self.in_gain, x[..., 1:]), dim=-1)
        h, state = self.rec(scaled, state)
        return self.lin(h) + x[..., :1], state


def cache_path(kind, data_dir, performances):
    # named by the simulation rate: targets from another rate are another data set
    rate = "_sim%dk" % (circuits.SIM_RATE // 1000)
    name = "%s_data_x%d%s.npz" % (kind, performances, rate) if performances > 1 else "%s_data%s.npz" % (kind, rate)
    return os.path.join(data_dir, name)


def dataset(kind, data_dir):
    os.makedirs(data_dir, exist_ok=True)
    path = cache_path(kind, data_dir, PERFORMANCES)
    if os.path.exists(path):
        d = np.load(path)
        return {k: d[k] for k in d.files}
    xs, ys, ks = reusable_performances(kind, data_dir)
    for j in range(len(xs) // len(TRAIN_KNOBS), PERFORMANCES):
        # the first performance of each knob value keeps the seed it had
        # when there was only one
        seed = CONFIG[kind]["seed"] + 1000 * j
        pickups = synth_di.TYPICAL_PICKUPS if j < TYPICAL_PERFORMANCES else synth_di.WIDE_PICKUPS
        for i, k in enumerate(TRAIN_KNOBS):
            x = synth_di.performance(TRAIN_SECONDS, RATE, seed + i, synth_di.parse_mix(""), pickups=pickups)
            x[: RATE // 2] = synth_di.noise_floor(RATE // 2, RATE, np.random.default_rng(seed + i))
            y = circuits.run_circuit(kind, x, k)
            xs.append(x.astype(np.float32))
            ys.append(y.astype(np.float32))
            ks.append(k)
            print("train knob %.2f seed %d: in rms %.4f, out rms %.4f peak %.3f, centroid %.0f Hz" % (
                k, seed + i, np.sqrt(np.mean(x ** 2)), np.sqrt(np.mean(y ** 2)), np.max(np.abs(y)),
                synth_di.spectral_centroid(x, RATE)), flush=True)
    d = validation_data(kind, data_dir)
    d.update({"train_x": np.stack(xs), "train_y": np.stack(ys), "train_k": np.array(ks, np.float32)})
    np.savez(path, **d)
    return d


def validation_data(kind, data_dir):
    """The held-out performance at every knob value: from any cache (it is the
    same in all of them), else simulated on its own (seconds, not minutes)."""
    for n in range(PERFORMANCES, 0, -1):
        if os.path.exists(cache_path(kind, data_dir, n)):
            d = np.load(cache_path(kind, data_dir, n))
            return {k: d[k] for k in ("val_x", "val_y", "val_k")}
    return through_circuit_at_every_knob(
        kind, synth_di.performance(VAL_SECONDS, RATE, 900, synth_di.parse_mix("silence=0.05")))


def through_circuit_at_every_knob(kind, x):
    """x and the circuit's output at every trained and unseen knob value, in
    the layout of the validation data."""
    knobs = sorted(TRAIN_KNOBS + UNSEEN_KNOBS)
    ys = [circuits.run_circuit(kind, x, k).astype(np.float32) for k in knobs]
    return {"val_x": x.astype(np.float32), "val_y": np.stack(ys), "val_k": np.array(knobs, np.float32)}


def reusable_performances(kind, data_dir):
    """The training performances of the largest cache made with fewer
    PERFORMANCES (they are generated in the same order from the same seeds),
    so adding performances only simulates the new ones."""
    for n in range(PERFORMANCES - 1, 0, -1):
        if os.path.exists(cache_path(kind, data_dir, n)):
            d = np.load(cache_path(kind, data_dir, n))
            return list(d["train_x"]), list(d["train_y"]), [float(k) for k in d["train_k"]]
    return [], [], []


def pre_emph(y):
    return y[:, 1:] - 0.95 * y[:, :-1]


def esr_np(y, p):
    return float(np.sum((y - p) ** 2) / np.sum(y ** 2))


@torch.no_grad()
def run_chunked(model, inp, chunk=4096):
    """Runs (B, T, 2) inputs from zero state in chunks; -> (B, T) numpy."""
    inp = torch.from_numpy(inp)
    outs, state = [], None
    for i in range(0, inp.shape[1], chunk):
        o, state = model(inp[:, i:i + chunk], state)
        outs.append(o)
    return torch.cat(outs, 1)[:, :, 0].numpy()


def run_batch(model, x, knobs):
    """Same clip at several knob values at once (batched)."""
    inp = np.zeros((len(knobs), len(x), 2), np.float32)
    inp[:, :, 0] = x
    inp[:, :, 1] = np.asarray(knobs, np.float32)[:, None]
    return run_chunked(model, inp)


def run_full(model, x, knob):
    """Whole signal from zero state; x: (N,) numpy -> numpy."""
    return run_batch(model, x, [knob])[0]


def validate(model, d, pieces=5):
    """Validation clip cut into pieces, each from zero state, all knob values
    batched together; the first 0.1 s of each piece is not scored."""
    skip = SETTLE
    vx, vy, vk = d["val_x"], d["val_y"], d["val_k"]
    n = len(vx) // pieces
    B = len(vk) * pieces
    inp = np.zeros((B, n, 2), np.float32)
    tgt = np.zeros((B, n), np.float32)
    for i, k in enumerate(vk):
        for j in range(pieces):
            inp[i * pieces + j, :, 0] = vx[j * n:(j + 1) * n]
            inp[i * pieces + j, :, 1] = k
            tgt[i * pieces + j] = vy[i, j * n:(j + 1) * n]
    p = run_chunked(model, inp)
    res = {}
    for i, k in enumerate(vk):
        y = tgt[i * pieces:(i + 1) * pieces, skip:]
        q = p[i * pieces:(i + 1) * pieces, skip:]
        res["%.1f" % k] = {"esr": esr_np(y, q), "esr_pe": esr_np(pre_emph(y), pre_emph(q))}
    sil = run_batch(model, np.zeros(RATE // 2, np.float32), vk)
    for i, k in enumerate(vk):
        dc = float(np.max(np.abs(sil[i][-2000:])))
        res["%.1f" % k]["silence_dbfs"] = 20 * math.log10(max(dc, 1e-12))
    # export centres the silent output over the knob range (export.dc_trim):
    # what remains is half the spread
    settled = sil[:, -2000:].mean(1)
    trimmed = 0.5 * float(settled.max() - settled.min())
    trained = [v["esr"] for kk, v in res.items() if float(kk) in TRAIN_KNOBS]
    unseen = [v["esr"] for kk, v in res.items() if float(kk) not in TRAIN_KNOBS]
    return res, float(np.mean(trained)), float(np.mean(unseen)), 20 * math.log10(max(trimmed, 1e-12))


def lr_at(step, half, base=4e-3, floor=1e-4, origin=0):
    """Adam's rate: `base` at step `origin`, halving every `half` updates,
    never below `floor`."""
    return max(floor, base * 0.5 ** ((step - origin) / half))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--model", choices=list(CONFIG), required=True)
    ap.add_argument("--minutes", type=float, default=60.0, help="wall-clock budget of this run")
    ap.add_argument("--save-minutes", type=float, default=3.0)
    ap.add_argument("--val-minutes", type=float, default=10.0)
    ap.add_argument("--ckpt-dir", default=os.path.join(HERE, "checkpoints"))
    ap.add_argument("--data-dir", default="/tmp/vantor_model_data")
    ap.add_argument("--batch", type=int, default=BATCH)
    ap.add_argument("--sil-weight", type=float, default=0.01)
    ap.add_argument("--uniform-knobs", action="store_true",
                    help="draw every trained knob value equally often (default: more often where the ESR is high)")
    ap.add_argument("--lr-floor", type=float, default=1e-4, help="lowest learning rate")
    ap.add_argument("--lr-half-life", type=float, default=None,
                    help="steps per halving of the learning rate (default: the model's own)")
    ap.add_argument("--restart-lr", type=float, default=None,
                    help="start the decay again from this rate at the resumed step (kept across later resumes)")
    ap.add_argument("--from-best", action="store_true",
                    help="resume with the weights of the best checkpoint (step, optimiser and history from the last)")
    ap.add_argument("--plain-weight", type=float, default=0.0, help="weight of the plain ESR term")
    ap.add_argument("--knob-loss-power", type=float, default=0.0,
                    help="scale each example's loss by (its knob's ESR / mean ESR) ** this")
    ap.add_argument("--ema", type=float, default=0.0,
                    help="validate and keep an exponential average of the weights with this decay per update")
    args = ap.parse_args()
    torch.set_num_threads(1)
    kind = args.model
    half = args.lr_half_life or CONFIG[kind]["lr_half_life"]
    d = dataset(kind, args.data_dir)
    tx, ty, tk = d["train_x"], d["train_y"], d["train_k"]
    # Per-knob normalisation: energy of the (pre-emphasised) target.
    e_pe = np.array([np.mean(pre_emph(ty[i:i + 1]) ** 2) for i in range(len(tk))], np.float32)
    e_plain = np.array([np.mean(ty[i] ** 2) for i in range(len(tk))], np.float32)

    torch.manual_seed(1234)
    model = Model(CONFIG[kind]["in_gain"])
    opt = torch.optim.Adam(model.parameters(), lr=lr_at(0, half))
    os.makedirs(args.ckpt_dir, exist_ok=True)
    last = os.path.join(args.ckpt_dir, "%s_last.pt" % kind)
    best_path = os.path.join(args.ckpt_dir, "%s_best.pt" % kind)
    hist_path = os.path.join(args.ckpt_dir, "%s_history.json" % kind)
    step, best, cpu_s = 0, float("inf"), 0.0
    lr_base, lr_origin = 4e-3, 0
    history = []
    ema_state = None
    if os.path.exists(last):
        ck = torch.load(last)
        model.load_state_dict(ck["model"])
        opt.load_state_dict(ck["opt"])
        step, best, cpu_s = ck["step"], ck["best"], ck.get("cpu_seconds", 0.0)
        lr_base, lr_origin = ck.get("lr_base", lr_base), ck.get("lr_origin", lr_origin)
        ema_state = ck.get("ema")
        if args.from_best and os.path.exists(best_path):
            model.load_state_dict(torch.load(best_path)["model"])
            ema_state = None
        print("resumed at step %d, best %.4f" % (step, best), flush=True)
    if os.path.exists(hist_path):
        history = json.load(open(hist_path))
    if args.restart_lr:
        lr_base, lr_origin = args.restart_lr, step
        print("learning rate restarts at %.1e from step %d" % (lr_base, step), flush=True)
    rng = np.random.default_rng(step + 17)
    averaged = None
    if args.ema > 0.0:
        averaged = Model(CONFIG[kind]["in_gain"])
        averaged.load_state_dict(ema_state if ema_state is not None else model.state_dict())
        averaged.eval()
    scored = averaged if averaged is not None else model

    def lr_now():
        return lr_at(step, half, base=lr_base, floor=args.lr_floor, origin=lr_origin)

    def last_esr():
        if not history:
            return np.ones(len(tk))
        return np.array([history[-1]["per_knob"]["%.1f" % k]["esr"] for k in tk])

    def knob_weights():
        """How often each trained knob value is drawn: half uniform, half in
        proportion to its held-out ESR at the last validation, so the settings
        the network finds hardest (full drive) get more updates."""
        uniform = np.full(len(tk), 1.0 / len(tk))
        if args.uniform_knobs:
            return uniform
        esr = last_esr()
        return 0.5 * uniform + 0.5 * esr / esr.sum()

    def knob_loss_scales():
        esr = last_esr()
        return ((esr / esr.mean()) ** args.knob_loss_power).astype(np.float32)

    def show_knob_weights():
        knobs = sorted(set(tk.tolist()))
        print("knob sampling " + " ".join("%.1f:%.2f" % (k, knob_p[tk == k].sum()) for k in knobs)
              + ", loss scale " + " ".join("%.2f" % knob_scale[tk == k][0] for k in knobs), flush=True)

    knob_p, knob_scale = knob_weights(), knob_loss_scales()
    show_knob_weights()

    def save():
        checkpoint.save(last, {"model": model.state_dict(), "opt": opt.state_dict(), "step": step, "best": best,
                               "lr_base": lr_base, "lr_origin": lr_origin,
                               "cpu_seconds": cpu_s + time.process_time() - cpu0,
                               "ema": averaged.state_dict() if averaged is not None else None})
        json.dump(history, open(hist_path + ".tmp", "w"))
        os.replace(hist_path + ".tmp", hist_path)

    t_start = time.time()
    cpu0 = time.process_time()
    t_save = t_val = time.time()
    n_total = tx.shape[1]
    run_loss, run_n = 0.0, 0
    while time.time() - t_start < args.minutes * 60:
        B = args.batch
        ki = rng.choice(len(tk), B, p=knob_p)
        off = rng.integers(0, n_total - SEG - WARM, B)
        x = np.stack([tx[k, o:o + SEG + WARM] for k, o in zip(ki, off)])
        y = np.stack([ty[k, o:o + SEG + WARM] for k, o in zip(ki, off)])
        # A few all-zero inputs: the settled output must stay near silence.
        ns = SILENT_PER_BATCH
        x[:ns] = 0.0
        y[:ns] = 0.0
        inp = np.stack([x, np.broadcast_to(tk[ki][:, None], x.shape)], -1).astype(np.float32)
        inp = torch.from_numpy(inp)
        tgt = torch.from_numpy(y.astype(np.float32))
        w_pe = torch.from_numpy(knob_scale[ki] / e_pe[ki])
        w_pl = torch.from_numpy(knob_scale[ki] / e_plain[ki])
        model.train()
        with torch.no_grad():
            _, state = model(inp[:, :WARM])
        prev_out = None
        prev_tgt = tgt[:, WARM - 1:WARM]
        for c0 in range(WARM, WARM + SEG, TBPTT):
            for g in opt.param_groups:
                g["lr"] = lr_now()
            out, state = model(inp[:, c0:c0 + TBPTT], state)
            out = out[..., 0]
            t = tgt[:, c0:c0 + TBPTT]
            # pre-emphasis with continuity across chunks
            eo = pre_emphasised(out, prev_out if prev_out is not None else prev_tgt)
            et = pre_emphasised(t, prev_tgt)
            err = ((eo - et) ** 2).mean(1)
            dc = ((out - t).mean(1)) ** 2
            plain = ((out - t) ** 2).mean(1)
            music = slice(ns, None)
            loss = (err[music] * w_pe[music]).mean() \
                + ((args.plain_weight * plain[music] + dc[music]) * w_pl[music]).mean()
            sil = (out[:ns].mean(1) ** 2 + (out[:ns] ** 2).mean(1)).mean() / 1e-6
            loss = loss + args.sil_weight * sil
            opt.zero_grad()
            loss.backward()
            torch.nn.utils.clip_grad_norm_(model.parameters(), 1.0)
            opt.step()
            if averaged is not None:
                with torch.no_grad():
                    for a, p in zip(averaged.parameters(), model.parameters()):
                        a.lerp_(p, 1.0 - args.ema)
            state = tuple(s.detach() for s in state)
            prev_out = out[:, -1:].detach()
            prev_tgt = t[:, -1:]
            step += 1
            run_loss += float(loss)
            run_n += 1
            if step % 200 == 0:
                print("step %d loss %.4f (%.0f CPU s)" % (step, run_loss / run_n,
                                                        cpu_s + time.process_time() - cpu0), flush=True)
        if time.time() - t_val > args.val_minutes * 60:
            scored.eval()
            res, m_tr, m_un, sil_trim = validate(scored, d)
            history.append({"step": step, "train_loss": run_loss / max(run_n, 1), "val_trained": m_tr,
                            "val_unseen": m_un, "cpu_seconds": cpu_s + time.process_time() - cpu0,
                            "silence_trimmed_dbfs": sil_trim, "per_knob": res})
            worst_sil = max(v["silence_dbfs"] for v in res.values())
            print("step %d lr %.2e loss %.4f val esr trained %.4f unseen %.4f silence max %.1f dBFS "
                  "(%.1f after DC trim)" % (step, lr_now(), run_loss / max(run_n, 1),
                                           m_tr, m_un, worst_sil, sil_trim), flush=True)
            run_loss, run_n = 0.0, 0
            knob_p, knob_scale = knob_weights(), knob_loss_scales()
            show_knob_weights()
            score = 0.5 * (m_tr + m_un)
            if sil_trim > -55.0:      # keep a margin below -50 dBFS after export's DC trim
                score += 1.0
            if score < best:
                best = score
                torch.save({"model": scored.state_dict(), "step": step, "val": res, "in_gain": model.in_gain},
                           best_path)
            t_val = time.time()
            save()
            t_save = time.time()
        elif time.time() - t_save > args.save_minutes * 60:
            save()
            t_save = time.time()
    save()
    print("stopped at step %d, best %.4f" % (step, best), flush=True)


if __name__ == "__main__":
    main()
