"""The capture signal: what the player sends through their amp or pedal.

Everything is made from fixed seeds, so every copy of the signal is the same
file bit for bit, and a recording can be checked against the layout alone.
"""
import math

import numpy as np

from . import layout as lay
from .paths import import_tools

BLIP_PEAK = 0.5
BLIP_LOW_HZ = 100.0
BLIP_HIGH_HZ = 16000.0
SWEEP_LOW_HZ = 20.0
SWEEP_HIGH_HZ = 20000.0
FADE_S = 0.01
NOISE_LOW_HZ = 30.0
NOISE_HIGH_HZ = 12000.0
NOISE_SEED = 11
BURST_SEED = 12
VALIDATION_SEED = 100
# No silences: every moment of the validation pass tells the two passes apart.
VALIDATION_MIX = "chug=1,chords=1,lead=1,arp=0.6,silence=0"
VALIDATION_PEAKS_DBFS = (-14.0, -1.0)
# (seed, style weights, peak range in dBFS): an all-round part, hard-picked
# chugs, quiet chords and arpeggios, a lead; so the model hears the whole
# range of levels and playing it will meet.
GUITAR_PARTS = [
    (101, "", (-18.0, -1.0)),
    (102, "chug=3,chords=1,lead=0.3,arp=0,silence=0.05", (-8.0, -0.5)),
    (103, "chug=0.2,chords=1,lead=0.3,arp=2,silence=0.1", (-32.0, -12.0)),
    (104, "chug=0.3,chords=0.5,lead=3,arp=0.3,silence=0.1", (-24.0, -1.0)),
]


def blip(sample_rate):
    """A short linear chirp across the band: its autocorrelation is a narrow
    peak (the latency to the sample) and it survives distortion better than a
    single click, which an amp's gain turns into its own ringing."""
    n = lay.BLIP_LENGTH_SAMPLES
    t = np.arange(n) / sample_rate
    duration = n / sample_rate
    rate = (BLIP_HIGH_HZ - BLIP_LOW_HZ) / duration
    phase = 2.0 * math.pi * (BLIP_LOW_HZ * t + 0.5 * rate * t * t)
    taper = np.sin(np.pi * (np.arange(n) + 0.5) / n) ** 0.5
    return BLIP_PEAK * taper * np.sin(phase)


def _fade(x, sample_rate):
    n = min(len(x) // 2, int(FADE_S * sample_rate))
    if n > 0:
        ramp = 0.5 - 0.5 * np.cos(np.pi * np.arange(n) / n)
        x[:n] *= ramp
        x[len(x) - n:] *= ramp[::-1]
    return x


def sweep(length, sample_rate, peak_dbfs):
    """Exponential sine sweep, SWEEP_LOW_HZ to SWEEP_HIGH_HZ."""
    duration = length / sample_rate
    t = np.arange(length) / sample_rate
    k = math.log(SWEEP_HIGH_HZ / SWEEP_LOW_HZ)
    phase = 2.0 * math.pi * SWEEP_LOW_HZ * duration / k * (np.exp(t * k / duration) - 1.0)
    return _fade(10.0 ** (peak_dbfs / 20.0) * np.sin(phase), sample_rate)


def noise(length, sample_rate, rms_dbfs, seed):
    from scipy import signal as sp
    rng = np.random.default_rng(seed)
    sos = sp.butter(4, [NOISE_LOW_HZ, NOISE_HIGH_HZ], btype="band", fs=sample_rate, output="sos")
    x = sp.sosfilt(sos, rng.standard_normal(length + sample_rate // 10))[sample_rate // 10:]
    x *= 10.0 ** (rms_dbfs / 20.0) / np.sqrt(np.mean(x * x))
    return _fade(np.clip(x, -0.99, 0.99), sample_rate)


def guitar(length, sample_rate, seed, mix, peaks_dbfs):
    import_tools()
    import synth_di
    x = synth_di.performance(length / sample_rate, sample_rate, seed, synth_di.parse_mix(mix), peaks_dbfs)
    x = np.asarray(x[:length], dtype=np.float64)
    # The filters after the phrases can push a peak past the top of its range.
    limit = 10.0 ** (peaks_dbfs[1] / 20.0)
    peak = np.max(np.abs(x))
    if peak > limit:
        x *= limit / peak
    return _fade(x, sample_rate)


def _pieces(start, length, count):
    """count equal parts of [start, start + length) as (start, length)."""
    edges = [start + (length * i) // count for i in range(count + 1)]
    return [(edges[i], edges[i + 1] - edges[i]) for i in range(count)]


def render(layout):
    fs = layout.sample_rate
    x = np.zeros(layout.length)
    chirp = blip(fs)
    for start in layout.blip_starts("start") + layout.blip_starts("end"):
        x[start:start + len(chirp)] = chirp
    validation = guitar(layout.segments["validation-start"][1], fs, VALIDATION_SEED, VALIDATION_MIX, VALIDATION_PEAKS_DBFS)
    x[layout.span("validation-start")] = validation
    x[layout.span("validation-end")] = validation
    sweep_gap = int(round(lay.SWEEP_GAP_S * fs))
    for (start, length), peak in zip(_pieces(*layout.segments["sweeps"], len(lay.SWEEP_PEAKS_DBFS)),
                                     lay.SWEEP_PEAKS_DBFS):
        x[start:start + length - sweep_gap] = sweep(length - sweep_gap, fs, peak)
    noise_gap = int(round(lay.NOISE_GAP_S * fs))
    for index, ((start, length), rms) in enumerate(zip(_pieces(*layout.segments["noise"], len(lay.NOISE_RMS_DBFS)),
                                                       lay.NOISE_RMS_DBFS)):
        x[start:start + length - noise_gap] = noise(length - noise_gap, fs, rms, NOISE_SEED + 100 * index)
    for (start, length), (seed, mix, peaks) in zip(_pieces(*layout.segments["guitar"], len(GUITAR_PARTS)),
                                                   GUITAR_PARTS):
        x[start:start + length] = guitar(length, fs, seed, mix, peaks)
    burst_start, burst_length = layout.segments["burst"]
    # The burst stops dead: what follows it in the recording is the device's own tail.
    burst = noise(burst_length + fs // 10, fs, lay.BURST_RMS_DBFS, BURST_SEED)[:burst_length]
    x[burst_start:burst_start + burst_length] = burst
    return x
