#!/usr/bin/python3
"""Aliasing of a distortion, measured with sine tones.

A tone at a prime frequency (1009, 2003, 3001, 4001, 5003 Hz) goes through
the system; the output is analysed over 1 s after 0.5 s of settling with a
4-term Blackman-Harris window.  With an integer frequency and a 1 s window
every harmonic k f0 and every folded harmonic |k f0 - m fs| lands on a
whole bin, and for a prime f0 (other than 2, 3, 5) no fold lands on a
harmonic: the energy away from the harmonics is aliasing (plus the noise
floor, far below here).

Figures, both within 20 Hz - 16 kHz:
  ratio_db   non-harmonic energy over harmonic energy, in dB
  worst_dbc  the largest single non-harmonic component over the
             fundamental, in dBc (with its frequency)
"""

import numpy as np
from scipy import signal

RATE = 48000
TONES_HZ = (1009, 2003, 3001, 4001, 5003)
LEVELS_DBFS = (-24.0, -12.0, -6.0)
SETTLE_SECONDS = 0.5
ANALYSIS_SECONDS = 1.0
BAND_HZ = (20.0, 16000.0)
LOBE_BINS = 5   # main lobe of the 4-term Blackman-Harris window: +-4 bins


def tone(freq_hz, level_dbfs, rate=RATE, seconds=SETTLE_SECONDS + ANALYSIS_SECONDS):
    n = np.arange(int(round(seconds * rate)))
    return (10 ** (level_dbfs / 20) * np.sin(2 * np.pi * freq_hz * n / rate)).astype(np.float32)


def spectrum(y, rate=RATE):
    """Power spectrum of the analysed second (bins of 1 Hz at 48 kHz)."""
    start = int(round(SETTLE_SECONDS * rate))
    seg = np.asarray(y[start:start + int(round(ANALYSIS_SECONDS * rate))], np.float64)
    w = signal.windows.blackmanharris(len(seg), sym=False)
    power = np.abs(np.fft.rfft(seg * w)) ** 2
    freqs = np.fft.rfftfreq(len(seg), 1.0 / rate)
    return freqs, power


def harmonic_mask(freqs, freq_hz, rate=RATE):
    bin_hz = freqs[1]
    mask = np.zeros(len(freqs), bool)
    for k in range(1, int((rate / 2) // freq_hz) + 1):
        centre = int(round(k * freq_hz / bin_hz))
        mask[max(0, centre - LOBE_BINS):centre + LOBE_BINS + 1] = True
    return mask


def measure(y, freq_hz, rate=RATE):
    """-> (ratio_db, worst_dbc, worst_hz) of an output y that began with the tone."""
    freqs, power = spectrum(y, rate)
    harm = harmonic_mask(freqs, freq_hz, rate)
    band = (freqs >= BAND_HZ[0]) & (freqs <= BAND_HZ[1])
    # the window's skirt around DC (a settled offset) is not aliasing
    band &= freqs > LOBE_BINS * freqs[1]
    harmonic = np.sum(power[harm & band])
    other = band & ~harm
    fundamental = np.max(power[np.abs(freqs - freq_hz) <= LOBE_BINS * freqs[1]])
    ratio_db = 10 * np.log10(max(np.sum(power[other]), 1e-30) / max(harmonic, 1e-30))
    worst = np.argmax(np.where(other, power, 0.0))
    worst_dbc = 10 * np.log10(max(power[worst], 1e-30) / max(fundamental, 1e-30))
    return float(ratio_db), float(worst_dbc), float(freqs[worst])


def cell(figures):
    ratio_db, worst_dbc, worst_hz = figures
    return "%.1f (%.1f at %.0f)" % (ratio_db, worst_dbc, worst_hz)


def markdown_table(title, rows, tones=TONES_HZ):
    """rows: [(label, level_dbfs, {freq: figures})] -> Markdown; each cell is
    "aliasing in dB (worst component in dBc at its frequency in Hz)"."""
    out = ["| %s | level | %s |" % (title, " | ".join("%d Hz" % f for f in tones)),
           "|---|---|" + "---|" * len(tones)]
    for label, level, by_freq in rows:
        out.append("| %s | %.0f dBFS | %s |" % (label, level, " | ".join(cell(by_freq[f]) for f in tones)))
    return "\n".join(out)
