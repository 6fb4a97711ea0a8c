"""A one-page PNG of how a capture does on its held-out validation pass:
the waveforms of recording and model with their difference, and their
spectra. Needs matplotlib; without it there is no picture, and a note says so."""
import numpy as np

SPECTRUM_SEGMENT_SAMPLES = 4096


def write(path, target, output, rate, title):
    """False (and nothing written) when matplotlib is missing."""
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        from scipy import signal as sp
    except ImportError:
        return False
    t = np.arange(len(target)) / rate
    figure, (wave, spectrum) = plt.subplots(2, 1, figsize=(9, 6.5))
    wave.plot(t, target, lw=0.5, label="recording")
    wave.plot(t, output, lw=0.5, alpha=0.8, label="model")
    wave.plot(t, target - output, lw=0.5, label="difference")
    wave.set_xlabel("time (s) in the validation pass")
    wave.legend(loc="upper right", fontsize=8)
    wave.set_title(title, fontsize=10)
    for y, name in ((target, "recording"), (output, "model"), (target - output, "difference")):
        f, p = sp.welch(y, rate, nperseg=SPECTRUM_SEGMENT_SAMPLES)
        spectrum.semilogx(f[1:], 10 * np.log10(p[1:] + 1e-20), lw=0.8, label=name)
    spectrum.set_xlim(20, rate / 2)
    spectrum.set_xlabel("Hz")
    spectrum.set_ylabel("dB")
    spectrum.grid(True, which="both", alpha=0.3)
    spectrum.legend(loc="lower left", fontsize=8)
    figure.tight_layout()
    figure.savefig(path, dpi=80)
    plt.close(figure)
    return True
