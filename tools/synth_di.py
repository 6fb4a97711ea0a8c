#!/usr/bin/python3
"""Synthetic electric-guitar DI signal generator.

There are no real DI recordings in this project, so everything that needs
guitar-like input (the demo clip, the training data of the neural models)
is made here.

Model of one note (a plucked string seen through a magnetic pickup):
  * string: extended Karplus-Strong loop.  The loop filter is a 6-tap FIR
    made of a linear-phase 3-tap damping low-pass and a 3rd-order Lagrange
    fractional delay, so the loop can be run in blocks of one period with
    numpy (every tap is at least one period back).  The loop gain is set
    from the T60 of the fundamental; the low-pass makes the upper partials
    die faster, stronger for palm mutes.
  * excitation: a raised-cosine pick pulse whose width follows the picking
    strength (soft pick = wide and dull, hard pick = narrow and bright),
    plus a little noise, then a comb for the picking position
    (e[n] - e[n - beta*P], P = period).
  * pickup: comb for the pickup position (the two travelling waves seen at
    distance d from the bridge), first difference (a magnetic pickup senses
    velocity), then the resonant low-pass formed by the coil inductance and
    the cable capacitance (second order, 3-5 kHz, Q 1.5-2.5) and a 25 Hz
    high-pass.
  * slides: the rendered note is time-warped along a pitch glide.
  * release: a new note on the same string, or the fretting hand, damps the
    previous note within a few milliseconds.

A performance is a sequence of phrases in several styles (palm-muted chugs,
strummed chords, single-note leads with slides and vibrato, arpeggios,
silence).  Hum (50 Hz and harmonics) and hiss form a noise floor around
-80 dBFS.  0 dBFS corresponds to 1 V peak at the input of the circuit.

Output: mono WAV, 24-bit PCM (or float32 .npy when the name ends in .npy).
Everything is deterministic for a given seed.

Examples:
  /usr/bin/python3 tools/synth_di.py --demo -o resources/demo/demo-di.wav
  /usr/bin/python3 tools/synth_di.py --seed 3 --duration 60 -o /tmp/di.wav
  /usr/bin/python3 tools/synth_di.py --mix chug=2,chords=1,lead=1,arp=0,silence=0.1 ...
  /usr/bin/python3 tools/synth_di.py --corpus out/corpus   # preset levelling
  /usr/bin/python3 tools/synth_di.py --check-clips out/check   # presets checked on
"""

import argparse
import math
import os
import sys
import wave

import numpy as np
from scipy import signal

# Standard tuning, low E to high E (MIDI numbers).
OPEN_STRINGS = [40, 45, 50, 55, 59, 64]
# Open-string T60 in seconds, low to high.
OPEN_T60 = [7.0, 6.0, 5.0, 4.0, 3.5, 3.0]


def midi_to_hz(m):
    return 440.0 * 2.0 ** ((m - 69) / 12.0)


def lagrange3(d):
    """Coefficients of a 3rd-order Lagrange fractional delay of d samples."""
    return np.array([
        -(d - 1) * (d - 2) * (d - 3) / 6.0,
        d * (d - 2) * (d - 3) / 2.0,
        -d * (d - 1) * (d - 3) / 2.0,
        d * (d - 1) * (d - 2) / 6.0,
    ])


def ks_string(f0, n_out, fs, excitation, t60, damp):
    """Run the string loop.  excitation is added at the loop input."""
    period = fs / f0
    n_int = int(math.floor(period - 2.0))
    frac = period - 1.0 - n_int           # Lagrange delay in [1, 2)
    lp = np.array([damp, 1.0 - 2.0 * damp, damp])
    w = 2.0 * math.pi * f0 / fs
    lp_gain = (1.0 - 2.0 * damp) + 2.0 * damp * math.cos(w)
    rho = 10.0 ** (-3.0 / (f0 * t60)) / max(lp_gain, 1e-3)
    h = rho * np.convolve(lp, lagrange3(frac))      # taps at n_int + 0..5
    pad = n_int + len(h)
    y = np.zeros(pad + n_out)
    e = np.zeros(n_out)
    m = min(len(excitation), n_out)
    e[:m] = excitation[:m]
    pos = 0
    while pos < n_out:
        b = min(n_int, n_out - pos)
        acc = e[pos:pos + b].copy()
        base = pad + pos - n_int
        for k in range(len(h)):
            acc += h[k] * y[base - k:base - k + b]
        y[pad + pos:pad + pos + b] = acc
        pos += b
    return y[pad:]


def pickup_filter(fs, fc, q):
    """Coil inductance + cable capacitance: resonant 2nd-order low-pass."""
    w0 = 2 * math.pi * fc / fs
    alpha = math.sin(w0) / (2 * q)
    cw = math.cos(w0)
    b = np.array([(1 - cw) / 2, 1 - cw, (1 - cw) / 2])
    a = np.array([1 + alpha, -2 * cw, 1 - alpha])
    return b / a[0], a / a[0]


# Ranges an instrument's pickup is drawn from: position along the string
# (fraction of the scale from the bridge), resonance of coil + cable, its Q.
TYPICAL_PICKUPS = {"pickup_pos": (0.07, 0.2), "fc": (3000.0, 4500.0), "q": (1.4, 2.4)}
# From a dark neck humbucker on a long cable to a bright bridge single coil.
WIDE_PICKUPS = {"pickup_pos": (0.05, 0.25), "fc": (2500.0, 5500.0), "q": (1.0, 3.0)}


class Guitar:
    """One instrument: a fixed pickup, cable and pickup position."""

    def __init__(self, fs, rng, pickup_pos=None, fc=None, q=None, pickups=TYPICAL_PICKUPS):
        self.fs = fs
        self.rng = rng
        self.pickup_pos = pickup_pos if pickup_pos is not None else rng.uniform(*pickups["pickup_pos"])
        self.fc = fc if fc is not None else rng.uniform(*pickups["fc"])
        self.q = q if q is not None else rng.uniform(*pickups["q"])
        self.lp = pickup_filter(fs, self.fc, self.q)
        self.hp = signal.butter(1, 25.0 / (fs / 2), btype="high")

    def note(self, midi, string, dur, vel, mute=False, slide_to=None,
             slide_time=0.0, vibrato=0.0, release=0.04):
        """Render one note, returns the pickup voltage (arbitrary scale).

        vel: picking strength 0..1 (soft to hard).
        dur: time until the note is damped; the release follows it.
        """
        fs, rng = self.fs, self.rng
        f0 = midi_to_hz(midi)
        period = fs / f0
        # Initial string shape: a triangle with its apex at the picking
        # position, corners rounded by the width of the pick contact
        # (narrow for a hard pick), plus a little scrape noise.
        n_p = int(period)
        beta = rng.uniform(0.08, 0.22)
        apex = max(1, int(round(beta * n_p)))
        tri = np.concatenate((np.linspace(0.0, 1.0, apex, endpoint=False),
                              np.linspace(1.0, 0.0, n_p - apex)))
        width = int(max(2, fs * (0.0012 - 0.0009 * vel)))
        pulse = np.hanning(width + 2)[1:-1]
        exc = np.convolve(tri, pulse / pulse.sum())
        exc += 0.01 * rng.standard_normal(len(exc)) * np.interp(
            np.arange(len(exc)), [0, width, 2 * width], [1, 1, 0])
        fret = midi - OPEN_STRINGS[string]
        t60 = OPEN_T60[string] * (0.85 ** (fret / 3.0))
        damp = 0.06 + 0.05 * (1.0 - vel)
        if mute:
            t60 = rng.uniform(0.12, 0.3)
            damp = 0.22
        total = dur + release
        warp = slide_to is not None or vibrato > 0.0
        n_out = int(total * fs) + 1
        n_syn = n_out
        if warp:
            t = np.arange(n_out) / fs
            ratio = np.ones(n_out)
            if slide_to is not None:
                st = max(slide_time, 1e-3)
                x = np.clip((t - 0.5 * (dur - st)) / st, 0, 1) if dur > st else np.clip(t / st, 0, 1)
                # frets are discrete: glide with a slight step feel
                semis = (slide_to - midi) * x
                semis = semis + 0.25 * np.sin(2 * math.pi * semis) / (2 * math.pi)
                ratio = 2.0 ** (semis / 12.0)
            if vibrato > 0.0:
                ratio = ratio * 2.0 ** (vibrato / 12.0 * np.sin(2 * math.pi * 5.5 * t)
                                        * np.clip(t / 0.3 - 0.5, 0, 1))
            phase = np.concatenate(([0.0], np.cumsum(ratio)[:-1]))
            n_syn = int(phase[-1]) + 4
        y = ks_string(f0, n_syn, fs, exc, t60, damp)
        # Pickup position comb and velocity sensing.
        dp = max(1, int(round(self.pickup_pos * period)))
        v = y.copy()
        v[dp:] -= y[:-dp]
        v = np.diff(v, prepend=0.0)
        if warp:
            v = np.interp(phase, np.arange(len(v)), v)
        v = v[:n_out]
        # Fretting-hand damping at the end of the note.
        n_rel = int(dur * fs)
        if n_rel < len(v):
            tau = release / 5.0
            k = np.arange(len(v) - n_rel) / fs
            v[n_rel:] *= np.exp(-k / tau)
        # Loudness follows picking strength (about 24 dB of range).
        amp = 10.0 ** ((vel - 1.0) * 24.0 / 20.0)
        if mute:
            amp *= 2.5     # the damped loop loses level that a real mute keeps
        return amp * v


# --------------------------------------------------------------------------
# Performance: a list of note events, rendered string by string.

class Score:
    def __init__(self):
        self.events = []   # (time, string, midi, dur, vel, mute, slide_to, slide_time, vibrato)

    def add(self, t, string, midi, dur, vel, mute=False, slide_to=None,
            slide_time=0.0, vibrato=0.0):
        self.events.append((t, string, midi, dur, vel, mute, slide_to, slide_time, vibrato))

    def strum(self, t, shape, dur, vel, rng, up=False, mute=False, spread=None, tuning=0):
        """shape: list of 6 fret numbers (None = not played); tuning: semitones
        from standard tuning, all strings."""
        strings = [s for s in range(6) if shape[s] is not None]
        if up:
            strings = strings[::-1]
        spread = spread if spread is not None else rng.uniform(0.006, 0.025)
        for i, s in enumerate(strings):
            v = float(np.clip(vel * rng.uniform(0.85, 1.05) * (0.92 if up else 1.0), 0.02, 1.0))
            self.add(t + i * spread / max(1, len(strings) - 1),
                     s, OPEN_STRINGS[s] + tuning + shape[s], dur - i * 0.002, v, mute)


def render(score, guitar, duration, fs):
    out = np.zeros(int(duration * fs) + 1)
    ev = sorted(score.events, key=lambda e: (e[0], e[1]))
    # Next onset on the same string cuts a ringing note.
    for idx, (t, s, m, dur, vel, mute, slide_to, slide_time, vib) in enumerate(ev):
        nxt = [e[0] for e in ev[idx + 1:] if e[1] == s and e[0] > t]
        if nxt:
            dur = min(dur, nxt[0] - t)
        dur = min(dur, duration - t)
        if dur <= 0.005:
            continue
        release = 0.005 if nxt and nxt[0] - t <= dur + 1e-9 else 0.04
        x = guitar.note(m, s, dur, vel, mute, slide_to, slide_time, vib, release)
        i0 = int(round(t * fs))
        n = min(len(x), len(out) - i0)
        if n > 0:
            out[i0:i0 + n] += x[:n]
    return out


def noise_floor(n, fs, rng, level_db=-80.0):
    t = np.arange(n) / fs
    mains = 50.0 * rng.uniform(0.998, 1.002)
    hum = np.zeros(n)
    for k, a in zip((1, 2, 3, 5, 7), (1.0, 0.35, 0.5, 0.25, 0.12)):
        hum += a * np.sin(2 * math.pi * mains * k * t + rng.uniform(0, 2 * math.pi))
    hum *= 10 ** ((level_db - 3.0) / 20.0) / np.sqrt(np.mean(hum ** 2))
    hiss = rng.standard_normal(n)
    b, a = signal.butter(1, 6000.0 / (fs / 2))
    hiss = signal.lfilter(b, a, hiss)
    hiss *= 10 ** ((level_db - 4.0) / 20.0) / np.sqrt(np.mean(hiss ** 2))
    return hum + hiss


# --------------------------------------------------------------------------
# Phrase generators.

POWER = lambda root_string, fret: [None if s not in (root_string, root_string + 1) else fret + 2 * (s - root_string)
                                   for s in range(6)]
OPEN_CHORDS = {
    "E": [0, 2, 2, 1, 0, 0],
    "Em": [0, 2, 2, 0, 0, 0],
    "A": [None, 0, 2, 2, 2, 0],
    "Am": [None, 0, 2, 2, 1, 0],
    "D": [None, None, 0, 2, 3, 2],
    "G": [3, 2, 0, 0, 0, 3],
    "C": [None, 3, 2, 0, 1, 0],
}


def barre(fret, minor=False):
    return [fret, fret + 2, fret + 2, fret + (0 if minor else 1), fret, fret]


def phrase_chug(score, t0, length, rng, vel):
    bpm = rng.uniform(90, 190)
    step = 60.0 / bpm / (2 if rng.random() < 0.6 else 4) * (2 if bpm > 160 else 1)
    root = int(rng.choice([0, 0, 0, 2, 3, 5]))
    t = t0
    while t < t0 + length - step:
        r = rng.random()
        if r < 0.7:
            shape = [root, root + 2, None, None, None, None] if rng.random() < 0.7 else [root, None, None, None, None, None]
            score.strum(t, shape, step * 0.95, vel * rng.uniform(0.8, 1.0), rng, mute=True, spread=0.004)
            t += step
        elif r < 0.9:
            f = int(rng.choice([3, 5, 7, 8, 10]))
            s = int(rng.choice([0, 1]))
            score.strum(t, POWER(s, f) if f < 12 else POWER(s, f - 12), step * 2 * 0.95, vel, rng, spread=0.008)
            t += step * 2
        else:
            t += step   # rest
    return t


def phrase_chords(score, t0, length, rng, vel):
    bpm = rng.uniform(70, 140)
    beat = 60.0 / bpm
    t = t0
    names = list(OPEN_CHORDS)
    while t < t0 + length - beat:
        if rng.random() < 0.75:
            shape = OPEN_CHORDS[names[rng.integers(len(names))]]
        else:
            shape = barre(int(rng.integers(1, 10)), rng.random() < 0.5)
        pattern = rng.choice(["whole", "half", "eighths"])
        if pattern == "whole":
            score.strum(t, shape, beat * 4, vel, rng)
            t += beat * 4
        elif pattern == "half":
            for k in range(2):
                score.strum(t, shape, beat * 2, vel * rng.uniform(0.8, 1.0), rng, up=(k == 1))
                t += beat * 2
        else:
            for k in range(8):
                score.strum(t, shape, beat / 2, vel * rng.uniform(0.6, 1.0), rng, up=(k % 2 == 1))
                t += beat / 2
    return t


PENTA = [0, 3, 5, 7, 10]


def phrase_lead(score, t0, length, rng, vel):
    bpm = rng.uniform(80, 160)
    key = 40 + int(rng.integers(0, 12))
    scale = [key + 12 * o + p for o in range(1, 4) for p in PENTA]
    scale = [m for m in scale if 50 <= m <= 81]
    i = int(rng.integers(len(scale)))
    t = t0
    while t < t0 + length - 0.2:
        d = 60.0 / bpm * float(rng.choice([0.25, 0.5, 0.5, 1.0, 1.5, 2.0]))
        i = int(np.clip(i + rng.integers(-2, 3), 0, len(scale) - 1))
        m = scale[i]
        cands = [x for x in range(6) if 0 <= m - OPEN_STRINGS[x] <= 17]
        s = cands[-1] if rng.random() < 0.7 or len(cands) == 1 else cands[-2]
        slide = None
        st = 0.0
        if rng.random() < 0.2 and d > 0.2:
            slide = m + int(rng.choice([-5, -3, -2, 2, 3, 5]))
            st = min(d * 0.5, 0.15)
        vib = rng.uniform(0.1, 0.35) if d > 0.45 and rng.random() < 0.5 else 0.0
        score.add(t, s, m, d, float(np.clip(vel * rng.uniform(0.7, 1.05), 0.05, 1.0)),
                  slide_to=slide, slide_time=st, vibrato=vib)
        t += d
    return t


def phrase_arp(score, t0, length, rng, vel):
    bpm = rng.uniform(70, 150)
    step = 60.0 / bpm / 2
    names = list(OPEN_CHORDS)
    t = t0
    while t < t0 + length - step * 8:
        shape = OPEN_CHORDS[names[rng.integers(len(names))]]
        strings = [s for s in range(6) if shape[s] is not None]
        order = strings + strings[-2:0:-1]
        for s in order:
            score.add(t, s, OPEN_STRINGS[s] + shape[s], step * 6, float(np.clip(vel * rng.uniform(0.6, 1.0), 0.05, 1.0)))
            t += step
    return t


STYLES = {"chug": phrase_chug, "chords": phrase_chords, "lead": phrase_lead, "arp": phrase_arp}


def parse_mix(text):
    mix = {"chug": 1.0, "chords": 1.0, "lead": 1.0, "arp": 0.6, "silence": 0.15}
    if text:
        for item in text.split(","):
            k, v = item.split("=")
            if k not in mix:
                raise SystemExit("unknown style %r" % k)
            mix[k] = float(v)
    return mix


def performance(duration, fs, seed, mix, peak_range=(-24.0, 0.0), pickups=TYPICAL_PICKUPS):
    """A random sequence of phrases, each at its own level."""
    rng = np.random.default_rng(seed)
    guitar = Guitar(fs, rng, pickups=pickups)
    out = np.zeros(int(duration * fs) + 1)
    names = list(mix)
    p = np.array([mix[k] for k in names], dtype=float)
    p /= p.sum()
    t = rng.uniform(0.05, 0.3)
    while t < duration - 0.5:
        style = names[rng.choice(len(names), p=p)]
        length = min(rng.uniform(2.0, 6.0), duration - t)
        if style == "silence":
            t += rng.uniform(0.3, 2.0)
            continue
        score = Score()
        vel = rng.uniform(0.35, 1.0)
        end = STYLES[style](score, 0.0, length, rng, vel)
        seg = render(score, guitar, min(end + 0.8, duration - t), fs)
        peak = np.max(np.abs(seg)) + 1e-12
        target = 10 ** (rng.uniform(*peak_range) / 20.0)
        i0 = int(t * fs)
        n = min(len(seg), len(out) - i0)
        out[i0:i0 + n] += seg[:n] * target / peak
        t += end + rng.uniform(0.0, 0.6)
    out += noise_floor(len(out), fs, rng)
    return finish(out, guitar, fs)


def finish(x, guitar, fs):
    b, a = guitar.lp
    x = signal.lfilter(b, a, x)
    b, a = guitar.hp
    return signal.lfilter(b, a, x)


def demo_riff(fs, seed=1):
    """About ten seconds: palm-muted chugs, open chords, a lick, a ringing chord."""
    rng = np.random.default_rng(seed)
    guitar = Guitar(fs, rng, pickup_pos=0.1, fc=3600.0, q=1.8)
    sc = Score()
    e8 = 60.0 / 132 / 2          # eighth note at 132 bpm
    t = 0.1
    E5 = [0, 2, None, None, None, None]
    # Bar 1-2: chugs with accents on G5 and A5.
    for bar in range(2):
        for k in range(6):
            sc.strum(t, E5, e8 * 0.95, 0.8 + 0.1 * (k % 2 == 0), rng, mute=True, spread=0.003)
            t += e8
        sc.strum(t, POWER(0, 3) if bar == 0 else POWER(0, 5), e8 * 1.9, 0.95, rng, spread=0.006)
        t += 2 * e8
    # Open chords: E and A, ringing.
    sc.strum(t, OPEN_CHORDS["E"], e8 * 4, 0.9, rng, spread=0.03)
    t += e8 * 3
    sc.strum(t, OPEN_CHORDS["E"], e8 * 1, 0.55, rng, up=True, spread=0.02)
    t += e8
    sc.strum(t, OPEN_CHORDS["A"], e8 * 4, 0.9, rng, spread=0.03)
    t += e8 * 4
    # Single-note lick in E minor pentatonic with a slide and vibrato.
    lick = [(3, 55 + 2, 1, None), (3, 55 + 4, 1, None), (4, 59 + 3, 1, None), (4, 59 + 5, 2, 59 + 7),
            (5, 64 + 3, 1, None), (5, 64 + 0, 1, None), (4, 59 + 5, 1, None), (3, 55 + 4, 3, None)]
    for s, m, n8, slide in lick:
        d = n8 * e8
        sc.add(t, s, m, d * 0.98, float(rng.uniform(0.75, 0.9)), slide_to=slide,
               slide_time=0.08 if slide else 0.0, vibrato=0.3 if n8 >= 3 else 0.0)
        t += d
    # Two more chugs into the final ringing chord.
    for k in range(2):
        sc.strum(t, E5, e8 * 0.95, 0.85, rng, mute=True, spread=0.003)
        t += e8
    sc.strum(t, OPEN_CHORDS["Em"], 10.0 - t - 0.3, 1.0, rng, spread=0.035)
    duration = 10.0
    x = render(sc, guitar, duration, fs)
    x = x / np.max(np.abs(x)) * 10 ** (-6.0 / 20)
    x += noise_floor(len(x), fs, rng)
    x = finish(x, guitar, fs)
    return x / np.max(np.abs(x)) * 10 ** (-6.0 / 20)


# --------------------------------------------------------------------------
# The preset-levelling corpus: four performances of different character, so
# that presets are balanced on more than one kind of playing.

CORPUS_SECONDS = 20.0


def corpus_chugs(fs, rng):
    """Palm-muted sixteenth chugs in B standard (five semitones down) with
    power-chord accents, bridge humbucker, hard picking; peak -3 dBFS."""
    guitar = Guitar(fs, rng, pickup_pos=0.08, fc=3800.0, q=1.8)
    sc, tune, s16 = Score(), -5, 60.0 / 140 / 4
    t = 0.1
    while t < CORPUS_SECONDS - 1.5:
        bar = rng.integers(4)
        for k in range(16):
            if k in (6, 14) and bar != 3:
                fret = int(rng.choice([3, 5, 6, 7, 8]))
                sc.strum(t, POWER(0, fret), s16 * 1.9, 0.95, rng, spread=0.006, tuning=tune)
                t += 2 * s16
                continue
            if k in (7, 15) and bar != 3:
                continue
            shape = [0, 2, None, None, None, None] if rng.random() < 0.6 else [0, None, None, None, None, None]
            sc.strum(t, shape, s16 * 0.95, float(rng.uniform(0.8, 1.0)), rng, mute=True, spread=0.003, tuning=tune)
            t += s16
    sc.strum(t, POWER(0, 0), CORPUS_SECONDS - t - 0.3, 1.0, rng, spread=0.006, tuning=tune)
    return sc, guitar, -3.0


def corpus_chords(fs, rng):
    """Open chords strummed and left ringing, middle pickup; peak -3 dBFS."""
    guitar = Guitar(fs, rng, pickup_pos=0.15, fc=4000.0, q=1.6)
    sc, beat = Score(), 60.0 / 96
    t = 0.1
    progression = ["G", "D", "Em", "C", "A", "E", "Am", "D"]
    for i, name in enumerate(progression):
        shape = OPEN_CHORDS[name]
        if i % 2 == 0:
            sc.strum(t, shape, beat * 4, 0.9, rng, spread=0.03)
            t += beat * 4
        else:
            for k in range(8):
                sc.strum(t, shape, beat / 2, float(rng.uniform(0.6, 0.95)), rng, up=(k % 2 == 1))
                t += beat / 2
    return sc, guitar, -3.0


def corpus_lead(fs, rng):
    """A single-note lead high on the neck (frets 12-22 of the two top
    strings), with slides and wide vibrato on the long notes, neck-to-bridge
    single coil; peak -6 dBFS."""
    guitar = Guitar(fs, rng, pickup_pos=0.1, fc=4500.0, q=2.0)
    sc, beat = Score(), 60.0 / 112
    scale = [m for m in (64 + 12 * o + p for o in range(0, 3) for p in PENTA) if 71 <= m <= 86]
    i, t = len(scale) // 2, 0.1
    while t < CORPUS_SECONDS - 1.0:
        d = beat * float(rng.choice([0.25, 0.5, 0.5, 1.0, 2.0]))
        i = int(np.clip(i + rng.integers(-2, 3), 0, len(scale) - 1))
        m = scale[i]
        s = 5 if m - OPEN_STRINGS[5] >= 12 else 4
        slide = m + 2 if rng.random() < 0.15 and d > 0.2 else None
        vib = 0.3 if d >= beat else 0.0
        sc.add(t, s, m, d, float(rng.uniform(0.7, 1.0)), slide_to=slide, slide_time=0.06 if slide else 0.0,
               vibrato=vib)
        t += d
    return sc, guitar, -6.0


def corpus_arpeggios(fs, rng):
    """Quiet clean arpeggios, soft picking with the neck pickup; peak -20 dBFS."""
    guitar = Guitar(fs, rng, pickup_pos=0.2, fc=3000.0, q=1.4)
    sc, step = Score(), 60.0 / 84 / 2
    t = 0.1
    while t < CORPUS_SECONDS - 8 * step - 0.5:
        shape = OPEN_CHORDS[str(rng.choice(["C", "Am", "G", "Em", "D"]))]
        strings = [s for s in range(6) if shape[s] is not None]
        for s in strings + strings[-2:0:-1]:
            sc.add(t, s, OPEN_STRINGS[s] + shape[s], step * 6, float(rng.uniform(0.25, 0.45)))
            t += step
    return sc, guitar, -20.0


CORPUS = {"chugs": corpus_chugs, "chords": corpus_chords, "lead": corpus_lead, "arpeggios": corpus_arpeggios}


# Clips the presets are checked on but never levelled on: playing the corpus
# does not cover, so that a preset whose level holds only on the corpus shows.

def check_hot_chugs(fs, rng):
    """Hard-picked palm-muted chugs in A standard (seven semitones down) with
    open low-string power chords, a dark, hot neck humbucker: most of the
    energy below 150 Hz; peak -1 dBFS."""
    guitar = Guitar(fs, rng, pickup_pos=0.18, fc=2700.0, q=1.2)
    sc, tune, s16 = Score(), -7, 60.0 / 160 / 4
    t = 0.1
    while t < CORPUS_SECONDS - 1.5:
        for k in range(16):
            if k in (4, 12):
                sc.strum(t, POWER(0, int(rng.choice([0, 1, 3]))), s16 * 1.9, 1.0, rng, spread=0.004, tuning=tune)
                t += 2 * s16
                continue
            if k in (5, 13):
                continue
            shape = [0, 2, 2, None, None, None] if rng.random() < 0.5 else [0, 2, None, None, None, None]
            sc.strum(t, shape, s16 * 0.95, float(rng.uniform(0.95, 1.0)), rng, mute=True, spread=0.002, tuning=tune)
            t += s16
    sc.strum(t, POWER(0, 0), CORPUS_SECONDS - t - 0.3, 1.0, rng, spread=0.004, tuning=tune)
    return sc, guitar, -1.0


def check_fast_lead(fs, rng):
    """Fast single notes (sixteenths at 168 bpm, frets 5-17 of the three top
    strings, a few bends), a bright bridge single coil; peak -3 dBFS."""
    guitar = Guitar(fs, rng, pickup_pos=0.06, fc=5500.0, q=2.8)
    sc, s16 = Score(), 60.0 / 168 / 4
    scale = [m for m in (52 + 12 * o + p for o in range(0, 4) for p in (0, 2, 3, 5, 7, 8, 10)) if 60 <= m <= 81]
    i, t = len(scale) // 2, 0.1
    while t < CORPUS_SECONDS - 1.0:
        d = s16 * (4 if rng.random() < 0.08 else 1)
        i = int(np.clip(i + rng.choice([-2, -1, -1, 1, 1, 2]), 0, len(scale) - 1))
        m = scale[i]
        s = max(x for x in (3, 4, 5) if m - OPEN_STRINGS[x] >= 0)
        bend = m + 2 if d > s16 and rng.random() < 0.5 else None
        sc.add(t, s, m, d, float(rng.uniform(0.8, 1.0)), slide_to=bend, slide_time=0.08 if bend else 0.0,
               vibrato=0.25 if d > s16 else 0.0)
        t += d
    return sc, guitar, -3.0


def check_mixed(fs, rng):
    """A song's worth of rhythm playing at a normal level: strummed chords,
    palm-muted riffs in E standard and power chords in turn, bridge
    humbucker, medium picking; peak -6 dBFS."""
    guitar = Guitar(fs, rng, pickup_pos=0.1, fc=3600.0, q=1.8)
    sc, e8 = Score(), 60.0 / 120 / 2
    t = 0.1
    progression = ["E", "G", "D", "A", "Em", "C", "D", "E"]
    while t < CORPUS_SECONDS - 2.5:
        for name in progression[:4] if int(t / 4) % 2 == 0 else progression[4:]:
            for k in range(4):
                sc.strum(t, OPEN_CHORDS[name], e8, float(rng.uniform(0.55, 0.8)), rng, up=(k % 2 == 1))
                t += e8
        for k in range(8):
            if k in (3, 7):
                sc.strum(t, POWER(0, int(rng.choice([3, 5, 7]))), e8 * 0.95, 0.75, rng, spread=0.006)
            else:
                sc.strum(t, [0, 2, None, None, None, None], e8 * 0.9, float(rng.uniform(0.6, 0.75)), rng,
                         mute=True, spread=0.003)
            t += e8
    sc.strum(t, OPEN_CHORDS["E"], CORPUS_SECONDS - t - 0.3, 0.75, rng, spread=0.03)
    return sc, guitar, -6.0


CHECK_CLIPS = {"hot-chugs": check_hot_chugs, "fast-lead": check_fast_lead, "mixed": check_mixed}


def corpus_clip(name, fs, seed=7):
    """One clip of the corpus or of CHECK_CLIPS (seeds of their own)."""
    if name in CORPUS:
        rng = np.random.default_rng(seed + list(CORPUS).index(name))
        sc, guitar, peak_dbfs = CORPUS[name](fs, rng)
    else:
        rng = np.random.default_rng(seed + 100 + list(CHECK_CLIPS).index(name))
        sc, guitar, peak_dbfs = CHECK_CLIPS[name](fs, rng)
    x = render(sc, guitar, CORPUS_SECONDS, fs)
    x = x / np.max(np.abs(x)) * 10 ** (peak_dbfs / 20)
    x += noise_floor(len(x), fs, rng)
    x = finish(x, guitar, fs)
    return x / np.max(np.abs(x)) * 10 ** (peak_dbfs / 20)


def spectral_centroid(x, fs):
    """Centroid of the long-term magnitude spectrum (Welch, 4096 points)."""
    f, p = signal.welch(x, fs, nperseg=4096)
    mag = np.sqrt(p)
    return float(np.sum(f * mag) / np.sum(mag))


def write_wav24(path, x, fs):
    x = np.clip(np.asarray(x, dtype=np.float64), -1.0, 1.0 - 2 ** -23)
    q = np.round(x * 2 ** 23).astype("<i4")
    b = q.view(np.uint8).reshape(-1, 4)[:, :3].tobytes()
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(3)
        w.setframerate(int(fs))
        w.writeframes(b)


def read_wav(path):
    with wave.open(path, "rb") as w:
        n, sw, fs, ch = w.getnframes(), w.getsampwidth(), w.getframerate(), w.getnchannels()
        raw = np.frombuffer(w.readframes(n), dtype=np.uint8)
    if sw == 3:
        a = raw.reshape(-1, 3)
        q = (a[:, 0].astype(np.int32) | (a[:, 1].astype(np.int32) << 8) | (a[:, 2].astype(np.int32) << 16))
        q = np.where(q >= 2 ** 23, q - 2 ** 24, q)
        x = q / 2 ** 23
    elif sw == 2:
        x = raw.view("<i2") / 2 ** 15
    else:
        raise ValueError("unsupported sample width")
    return x.reshape(-1, ch)[:, 0], fs


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("-o", "--output", help="output file (not with --corpus)")
    ap.add_argument("--corpus", metavar="DIR",
                    help="write the four preset-levelling performances (%s) into DIR" % ", ".join(CORPUS))
    ap.add_argument("--check-clips", metavar="DIR",
                    help="write the clips the presets are checked but not levelled on (%s) into DIR"
                    % ", ".join(CHECK_CLIPS))
    ap.add_argument("--demo", action="store_true", help="render the fixed ten-second demo riff")
    ap.add_argument("--duration", type=float, default=30.0)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--rate", type=int, default=48000)
    ap.add_argument("--mix", default="", help="style weights, e.g. chug=1,chords=1,lead=1,arp=0.6,silence=0.15")
    args = ap.parse_args(argv)
    if args.corpus or args.check_clips:
        folder, names = (args.corpus, CORPUS) if args.corpus else (args.check_clips, CHECK_CLIPS)
        os.makedirs(folder, exist_ok=True)
        for name in names:
            path = os.path.join(folder, name + ".wav")
            x = corpus_clip(name, args.rate)
            write_wav24(path, x, args.rate)
            describe_clip(path, x, args.rate)
        return 0
    if not args.output:
        ap.error("-o/--output is required")
    if args.demo:
        x = demo_riff(args.rate, args.seed)
    else:
        x = performance(args.duration, args.rate, args.seed, parse_mix(args.mix))
    if args.output.endswith(".npy"):
        np.save(args.output, x.astype(np.float32))
    else:
        write_wav24(args.output, x, args.rate)
    describe_clip(args.output, x, args.rate)


def describe_clip(path, x, fs):
    print("%s: %.2f s, peak %.2f dBFS, centroid %.0f Hz" % (
        path, len(x) / fs, 20 * np.log10(np.max(np.abs(x))), spectral_centroid(x, fs)))


if __name__ == "__main__":
    sys.exit(main())
