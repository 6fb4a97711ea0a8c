"""A short capture signal (made once per run) and the devices the tests record it through."""
import functools
import os
import sys

import numpy as np
from scipy import signal as sp

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from vantor_capture import audio, layout as lay, signal as sig  # noqa: E402

SHORT_SIGNAL_S = 16.0
RATE_HZ = lay.SAMPLE_RATE_HZ
DEVICE_LEVEL = 0.5
TAIL_S = 1.0


@functools.lru_cache(maxsize=None)
def short_signal():
    layout = lay.build(SHORT_SIGNAL_S)
    return sig.render(layout), layout


def drive(x, amount=2.5):
    """A static nonlinearity: a soft clipper whose gain is `amount`."""
    return np.tanh(amount * x) / np.tanh(amount)


def amp(x, amount=2.5):
    """A small amp: the soft clipper between a low-cut and a high-cut."""
    b, a = sp.butter(2, [80.0, 6000.0], btype="band", fs=RATE_HZ)
    return DEVICE_LEVEL * sp.lfilter(b, a, drive(x, amount))


def record(y, latency=0):
    """What the recorder holds: latency samples of nothing first, a second after."""
    return np.concatenate([np.zeros(latency), y, np.zeros(int(TAIL_S * RATE_HZ))])


def as_audio(y, rate=RATE_HZ, integer_bits=24):
    return audio.Audio(np.asarray(y, dtype=np.float64)[:, None], rate, 1, integer_bits)
