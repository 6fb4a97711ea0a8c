"""Latency and clock drift found from the blips."""
import unittest

import numpy as np
from scipy import signal as sp

import fixtures
from vantor_capture import align, checks


class Latency(unittest.TestCase):
    def test_latency_is_found_to_the_sample(self):
        signal, layout = fixtures.short_signal()
        device = fixtures.DEVICE_LEVEL * fixtures.drive(signal)
        for latency in (0, 1, 777, 4999):
            with self.subTest(latency=latency):
                found = align.align(signal, fixtures.record(device, latency), layout)
                self.assertEqual(found.latency_samples, latency)
                self.assertLess(abs(found.latency - latency), 0.05)
                self.assertLess(abs(found.drift_ppm), 0.5)

    def test_an_inverted_recording_is_found_and_named(self):
        signal, layout = fixtures.short_signal()
        found = align.align(signal, fixtures.record(-fixtures.amp(signal), 300), layout)
        self.assertEqual(found.polarity, -1)
        self.assertIn(found.latency_samples, range(300, 304))


class Drift(unittest.TestCase):
    def test_drift_is_measured_within_five_ppm(self):
        # (up, down): the recorder takes up samples for every down played.
        signal, layout = fixtures.short_signal()
        device = fixtures.amp(signal)
        for up, down in ((10001, 10000), (9999, 10000), (20001, 20000), (39999, 40000), (1, 1)):
            ppm = (up / down - 1.0) * 1e6
            with self.subTest(ppm=ppm):
                recording = fixtures.record(sp.resample_poly(device, up, down), 250)
                found = align.align(signal, recording, layout)
                self.assertLess(abs(found.drift_ppm - ppm), 5.0)
                self.assertIn(found.latency_samples, range(250, 254))
                report = checks.check(signal, fixtures.RATE_HZ, fixtures.as_audio(recording), layout)
                self.assertEqual(report.failures, [])

    def test_the_validation_passes_line_up_once_drift_is_taken_out(self):
        # 100 ppm over the short signal is 60 samples between the two passes.
        signal, layout = fixtures.short_signal()
        recording = fixtures.record(sp.resample_poly(fixtures.amp(signal), 10001, 10000), 40)
        found = align.align(signal, recording, layout)
        first = align.aligned(recording, found, *layout.segments["validation-start"])
        second = align.aligned(recording, found, *layout.segments["validation-end"])
        self.assertLess(checks.esr(first, second), 1e-4)

    def test_interpolation_at_whole_samples_returns_the_samples(self):
        x = np.random.default_rng(3).standard_normal(500)
        np.testing.assert_allclose(align.interpolate(x, np.arange(-3, 503)),
                                   np.concatenate([np.zeros(3), x, np.zeros(3)]), atol=1e-12)


if __name__ == "__main__":
    unittest.main()
