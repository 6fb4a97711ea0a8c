"""Each check fires on a recording made to fail it, and none on a good one."""
import unittest

import numpy as np

import fixtures
from vantor_capture import audio, checks, layout as lay

LATENCY = 321


def good(signal, layout):
    return fixtures.record(fixtures.amp(signal), LATENCY)


def clipped(signal, layout):
    return np.clip(4.0 * good(signal, layout), -1.0, 1.0)


def quiet(signal, layout):
    return 0.01 * good(signal, layout)


def dc(signal, layout):
    return good(signal, layout) + 0.05


def truncated(signal, layout):
    y = good(signal, layout)
    return y[:int(0.6 * len(y))]


def much_too_long(signal, layout):
    return np.concatenate([good(signal, layout), np.zeros(30 * fixtures.RATE_HZ)])


def silent(signal, layout):
    return 1e-6 * np.random.default_rng(5).standard_normal(len(good(signal, layout)))


def knob_moved(signal, layout):
    # The drive turned up halfway through the guitar, between the two passes.
    switch = layout.start("guitar") + layout.segments["guitar"][1] // 2
    y = np.concatenate([fixtures.amp(signal[:switch]), fixtures.amp(signal[switch:], amount=5.0)])
    return fixtures.record(y, LATENCY)


def echo(signal, layout):
    # A delay pedal after the amp: 180 ms repeats, each 8 dB down.
    y = fixtures.amp(signal)
    step = int(0.18 * fixtures.RATE_HZ)
    out = y.copy()
    gain = 1.0
    for repeat in range(1, 8):
        gain *= 10 ** (-8 / 20)
        out[repeat * step:] += gain * y[:len(y) - repeat * step]
    return fixtures.record(0.7 * out, LATENCY)


def clock_off(signal, layout):
    # A recorder on its own clock, 150 ppm fast.
    from scipy import signal as sp
    return fixtures.record(sp.resample_poly(fixtures.amp(signal), 20003, 20000), LATENCY)


def started_late(signal, layout):
    # Recording started a second after playback: the start blips are gone.
    return good(signal, layout)[fixtures.RATE_HZ:]


def edited(signal, layout):
    # 2,000 samples cut out of the guitar: the end blips come early.
    y = good(signal, layout)
    cut = layout.start("guitar") + 1000
    return np.concatenate([y[:cut], y[cut + 2000:]])


# (name, recording, rate the file says, the check that must fire)
FAULTS = [
    ("clipped", clipped, fixtures.RATE_HZ, "clipping"),
    ("quiet", quiet, fixtures.RATE_HZ, "quiet"),
    ("dc offset", dc, fixtures.RATE_HZ, "dc-offset"),
    ("wrong rate", good, 44100, "sample-rate"),
    ("truncated", truncated, fixtures.RATE_HZ, "too-short"),
    ("much too long", much_too_long, fixtures.RATE_HZ, "too-long"),
    ("silent", silent, fixtures.RATE_HZ, "silent"),
    ("knob moved", knob_moved, fixtures.RATE_HZ, "inconsistent"),
    ("echo", echo, fixtures.RATE_HZ, "time-effect"),
    ("clock 150 ppm off", clock_off, fixtures.RATE_HZ, "drift"),
    ("started late", started_late, fixtures.RATE_HZ, "alignment"),
    ("edited", edited, fixtures.RATE_HZ, "alignment"),
]


class Checks(unittest.TestCase):
    def run_check(self, recording, rate=fixtures.RATE_HZ):
        signal, layout = fixtures.short_signal()
        return checks.check(signal, fixtures.RATE_HZ, fixtures.as_audio(recording, rate), layout)

    def test_a_good_recording_passes_every_check(self):
        signal, layout = fixtures.short_signal()
        report = self.run_check(good(signal, layout))
        self.assertEqual(report.failures, [])
        self.assertEqual(report.warnings, [])
        self.assertIn(report.alignment.latency_samples, range(LATENCY, LATENCY + 4))
        self.assertLess(report.validation_esr, 1e-4)
        self.assertEqual(report.lines()[-1], "ok: the recording is fit to train on")

    def test_each_fault_fires_its_check_with_one_line(self):
        signal, layout = fixtures.short_signal()
        for name, make, rate, expected in FAULTS:
            with self.subTest(fault=name):
                report = self.run_check(make(signal, layout), rate)
                self.assertIn(expected, report.names())
                for line in report.lines():
                    self.assertNotIn("\n", line)
                # One fault, one complaint: the others stay quiet (an echo may
                # also spill into the second validation pass).
                allowed = {expected, "inconsistent"} if name == "echo" else {expected}
                self.assertLessEqual(set(report.names()), allowed)

    def test_an_inverted_recording_is_a_warning_not_a_failure(self):
        signal, layout = fixtures.short_signal()
        report = self.run_check(-good(signal, layout))
        self.assertEqual(report.failures, [])
        self.assertEqual([name for name, _ in report.warnings], ["polarity"])

    def test_clipping_is_found_in_integer_and_float_files(self):
        # A float file holds what the converter gave (stopped at full scale)
        # or gain added after it (past full scale): both are clipping.
        signal, layout = fixtures.short_signal()
        loud = 2.0 * good(signal, layout)
        for name, y, bits, clips in (("integer at full scale", np.clip(loud, -1.0, 1.0), 24, True),
                                     ("float at full scale", np.clip(loud, -1.0, 1.0), 0, True),
                                     ("float past full scale", loud, 0, True),
                                     ("float peaking at -1 dBFS", loud * 0.891 / np.max(np.abs(loud)), 0, False)):
            with self.subTest(recording=name):
                report = checks.check(signal, fixtures.RATE_HZ, fixtures.as_audio(y, integer_bits=bits), layout)
                self.assertEqual("clipping" in report.names(), clips)

    def test_the_take_is_found_on_either_channel_of_a_stereo_file(self):
        signal, layout = fixtures.short_signal()
        y = good(signal, layout)
        for channel in (0, 1):
            with self.subTest(channel=channel):
                frames = np.zeros((len(y), 2))
                frames[:, channel] = y
                report = checks.check(signal, fixtures.RATE_HZ, audio.Audio(frames, fixtures.RATE_HZ, 2, 24), layout)
                self.assertEqual(report.failures, [])
                self.assertEqual([name for name, _ in report.warnings], ["channels"])

    def test_the_layout_is_the_signal(self):
        signal, layout = fixtures.short_signal()
        self.assertEqual(len(signal), layout.length)
        self.assertEqual(layout.length, int(fixtures.SHORT_SIGNAL_S * fixtures.RATE_HZ))
        validation = layout.span("validation-start")
        np.testing.assert_array_equal(signal[validation], signal[layout.span("validation-end")])
        self.assertGreater(np.max(np.abs(signal[validation])), 0.1)
        for name in ("lead-in", "settle", "ring-out", "lead-out"):
            self.assertEqual(np.max(np.abs(signal[layout.span(name)])), 0.0, name)
        self.assertEqual(lay.build().length, int(lay.FULL_LENGTH_S * fixtures.RATE_HZ))


if __name__ == "__main__":
    unittest.main()
