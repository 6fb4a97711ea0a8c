"""Lining a recording up with the capture signal.

Each blip is found by cross-correlation with the signal's own blip; the peak,
refined between samples by a parabola, gives that blip's lag. A straight line
through the lags of the start and end groups gives the latency (its value at
the signal's first sample) and the clock drift (its slope): a recorder whose
clock runs fast by d takes (1 + d) samples for each one played.
"""
import functools

import numpy as np

from . import layout as lay

MAX_LATENCY_SAMPLES = 5000
MAX_DRIFT_PPM = 100.0
# What the drift measurement may be off by; a clock at the limit still passes.
DRIFT_TOLERANCE_PPM = 5.0
# The end blips are looked for a little wider than the drift accepted, so a
# clock just outside it is measured and named rather than missed.
SEARCH_DRIFT_PPM = 200.0
SEARCH_MARGIN_SAMPLES = 16
# Normalised correlation a blip must reach to count as found; heavy
# distortion and a tone stack leave well above this, guitar or noise below.
MIN_BLIP_MATCH = 0.25
# The blips of one group lie on one line within this (samples).
MAX_BLIP_SCATTER_SAMPLES = 2.0
INTERPOLATION_HALF_TAPS = 24
INTERPOLATION_PHASES = 4096


class AlignError(Exception):
    """The blips were not found; the text says what to do."""


class Alignment:
    def __init__(self, latency, drift, polarity, lags):
        self.latency = latency    # samples (fractional) at the signal's first sample
        self.drift = drift        # relative: recorder samples per played sample, minus one
        self.polarity = polarity  # +1 or -1
        self.lags = lags          # (blip start, lag) found

    @property
    def latency_samples(self):
        return int(round(self.latency))

    @property
    def drift_ppm(self):
        return self.drift * 1e6

    def position(self, signal_index):
        """Where the recording holds what the signal plays at signal_index."""
        return self.latency + np.asarray(signal_index, dtype=np.float64) * (1.0 + self.drift)


def _correlate(region, template):
    """c[k] = sum_i template[i] * region[k + i], k = 0 .. len(region) - len(template)."""
    n = len(region) + len(template)
    size = 1 << int(np.ceil(np.log2(n)))
    c = np.fft.irfft(np.fft.rfft(region, size) * np.conj(np.fft.rfft(template, size)), size)
    return c[:len(region) - len(template) + 1]


def find_blip(recording, template, start, lowest_lag, highest_lag):
    """(lag, sign, match) of the blip played at start, lag in [lowest, highest]."""
    first = start + lowest_lag
    last = start + highest_lag + len(template)
    if first < 0 or last > len(recording):
        pad_before = max(0, -first)
        region = np.concatenate([np.zeros(pad_before), recording[max(first, 0):min(last, len(recording))]])
        region = np.concatenate([region, np.zeros(last - first - len(region))])
    else:
        region = recording[first:last]
    c = _correlate(region, template)
    k = int(np.argmax(np.abs(c)))
    sign = 1.0 if c[k] >= 0 else -1.0
    energy = np.sqrt(np.sum(template ** 2) * np.sum(region[k:k + len(template)] ** 2)) + 1e-30
    match = abs(c[k]) / energy
    offset = 0.0
    if 0 < k < len(c) - 1:
        y0, y1, y2 = sign * c[k - 1], sign * c[k], sign * c[k + 1]
        bend = y0 - 2.0 * y1 + y2
        if bend < 0:
            offset = 0.5 * (y0 - y2) / bend
    return lowest_lag + k + offset, sign, match


def align(signal, recording, layout):
    n = lay.BLIP_LENGTH_SAMPLES
    starts = layout.blip_starts("start")
    ends = layout.blip_starts("end")
    found = []
    signs = []
    for start in starts:
        template = signal[start:start + n]
        lag, sign, match = find_blip(recording, template, start, -SEARCH_MARGIN_SAMPLES,
                                     MAX_LATENCY_SAMPLES + SEARCH_MARGIN_SAMPLES)
        if match < MIN_BLIP_MATCH:
            raise AlignError("start blips not found within %d samples: the recording must start where playback "
                             "starts (export it from the same position as the signal), at the signal's sample "
                             "rate" % MAX_LATENCY_SAMPLES)
        found.append((start, lag))
        signs.append(sign)
    first_lags = np.array([lag for _, lag in found])
    drift_within_group = SEARCH_DRIFT_PPM * 1e-6 * (starts[-1] - starts[0])
    if np.max(first_lags) - np.min(first_lags) > MAX_BLIP_SCATTER_SAMPLES + drift_within_group:
        raise AlignError("the start blips disagree about the latency: the recording is not one clean pass of "
                         "the signal (edited, or looped); record it again in one take")
    latency_guess = float(np.median(first_lags))
    for start in ends:
        template = signal[start:start + n]
        reach = int(np.ceil(SEARCH_DRIFT_PPM * 1e-6 * (start - starts[0]))) + SEARCH_MARGIN_SAMPLES
        centre = int(round(latency_guess))
        lag, sign, match = find_blip(recording, template, start, centre - reach, centre + reach)
        if match < MIN_BLIP_MATCH:
            raise AlignError("end blips not found: the recording was cut or edited, or its clock is more than "
                             "%.0f ppm off; record the whole signal in one take through one interface"
                             % SEARCH_DRIFT_PPM)
        found.append((start, lag))
        signs.append(sign)
    positions = np.array([p for p, _ in found], dtype=np.float64)
    lags = np.array([lag for _, lag in found])
    slope, intercept = np.polyfit(positions, lags, 1)
    scatter = np.max(np.abs(lags - (intercept + slope * positions)))
    if scatter > MAX_BLIP_SCATTER_SAMPLES:
        raise AlignError("the blips do not lie on one line (off by %.1f samples): the recording was edited or "
                         "dropped samples; record it again in one take" % scatter)
    polarity = 1 if sum(signs) >= 0 else -1
    return Alignment(float(intercept), float(slope), polarity, found)


@functools.lru_cache(maxsize=None)
def _kernel_table():
    """The Hann-windowed sinc at INTERPOLATION_PHASES fractions: [phase, tap]."""
    half = INTERPOLATION_HALF_TAPS
    frac = np.arange(INTERPOLATION_PHASES + 1)[:, None] / INTERPOLATION_PHASES
    distance = np.arange(-half + 1, half + 1)[None, :] - frac
    return np.sinc(distance) * (0.5 + 0.5 * np.cos(np.pi * np.clip(distance / half, -1.0, 1.0)))


def interpolate(x, positions):
    """x read at fractional positions (band-limited), zero outside x. The
    fraction is taken to 1/INTERPOLATION_PHASES of a sample: a timing error
    of 1e-4 samples, far below what any check or comparison can see."""
    positions = np.asarray(positions, dtype=np.float64)
    half = INTERPOLATION_HALF_TAPS
    pad = 2 * half + 2
    base = np.clip(np.floor(positions), -half - 1, len(x) + half).astype(np.int64)
    phase = np.clip(np.round((positions - base) * INTERPOLATION_PHASES), 0, INTERPOLATION_PHASES).astype(np.int64)
    table = _kernel_table()
    padded = np.concatenate([np.zeros(pad), np.asarray(x, dtype=np.float64), np.zeros(pad)])
    out = np.zeros(len(positions))
    for index, tap in enumerate(range(-half + 1, half + 1)):
        out += table[phase, index] * padded[base + tap + pad]
    return out


def aligned(recording, alignment, start, length):
    """The recording of signal[start:start + length], latency and drift taken
    out (polarity kept: a model must learn the device's)."""
    return interpolate(recording, alignment.position(np.arange(start, start + length)))
