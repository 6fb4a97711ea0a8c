"""The program as a player runs it: files in, one line per verdict out."""
import contextlib
import io
import json
import os
import sys
import tempfile
import unittest

import numpy as np

import fixtures
from vantor_capture import audio, cli, layout as lay
from vantor_capture.paths import import_tools

import_tools()
import forward  # noqa: E402
import make_user_models  # noqa: E402

LATENCY = 123


def run(*argv):
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        code = cli.main(list(argv))
    return code, out.getvalue(), err.getvalue()


def model(name):
    case = next(c for c in make_user_models.CASES if c["name"] == name)
    return make_user_models.build_document(case)


class Program(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.signal_path = os.path.join(cls.folder.name, "capture-signal.wav")
        code, cls.signal_out, _ = run("signal", "-o", cls.signal_path, "--seconds", str(fixtures.SHORT_SIGNAL_S))
        assert code == 0
        cls.signal = audio.read_wav(cls.signal_path).mono
        cls.layout = lay.load(lay.path_beside(cls.signal_path))

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def write(self, name, y):
        path = os.path.join(self.folder.name, name)
        audio.write_wav24(path, y, fixtures.RATE_HZ)
        return path

    def test_the_signal_file_is_24_bit_and_matches_its_layout(self):
        signal, layout = fixtures.short_signal()
        self.assertEqual(self.layout.segments, layout.segments)
        # What was rendered, to 24-bit resolution.
        self.assertLess(np.max(np.abs(self.signal - signal)), 2.0 ** -23)
        with open(self.signal_path, "rb") as f:
            header = f.read(36)
        self.assertEqual(header[34], 24)
        self.assertIn("24-bit mono", self.signal_out)

    def test_check_prints_latency_and_drift_and_passes_a_good_take(self):
        path = self.write("good.wav", fixtures.record(fixtures.amp(self.signal), LATENCY))
        code, out, err = run("check", self.signal_path, path)
        self.assertEqual((code, err), (cli.EXIT_OK, ""))
        self.assertRegex(out, r"latency: 12[3-6] samples")
        self.assertIn("drift: ", out)

    def test_check_fails_a_bad_take_with_one_line(self):
        path = self.write("dc.wav", fixtures.record(fixtures.amp(self.signal), LATENCY) + 0.05)
        code, out, err = run("check", self.signal_path, path)
        self.assertEqual(code, cli.EXIT_FAILED_CHECKS)
        self.assertEqual(len(err.splitlines()), 1)
        self.assertTrue(err.startswith("FAIL dc-offset: "))

    def test_unreadable_inputs_are_one_line_errors(self):
        text = os.path.join(self.folder.name, "notes.wav")
        with open(text, "w") as f:
            f.write("not audio")
        for argv in (("check", self.signal_path, text), ("check", self.signal_path, text + ".missing"),
                     ("check", text, text)):
            with self.subTest(argv=argv[1:]):
                code, _, err = run(*argv)
                self.assertEqual(code, cli.EXIT_ERROR)
                self.assertEqual(len(err.splitlines()), 1)

    def test_compare_measures_a_model_against_the_recording(self):
        # The device is the "feather" WaveNet on the validation passes (and a
        # soft clipper elsewhere, where the blips are, which adds no delay of
        # its own): its own file must match it to the recording's resolution,
        # another model must not.
        device = model("feather")
        y = fixtures.DEVICE_LEVEL * fixtures.drive(self.signal)
        for segment, preroll in (("validation-start", "settle"), ("validation-end", "ring-out")):
            start, length = self.layout.segments[segment]
            before = self.layout.segments[preroll][1]
            y[start:start + length] = forward.wavenet(device, self.signal[start - before:start + length])[before:]
        recording = self.write("wavenet.wav", fixtures.record(y, LATENCY))
        for name, low, high in (("feather", 0.0, 1e-4), ("nano", 0.5, np.inf)):
            with self.subTest(model=name):
                path = os.path.join(self.folder.name, name + ".nam")
                with open(path, "w") as f:
                    json.dump(model(name), f)
                code, out, err = run("compare", path, recording, "--signal", self.signal_path)
                self.assertEqual((code, err), (cli.EXIT_OK, ""))
                values = [float(line.split()[3]) for line in out.splitlines() if line.startswith("ESR on")]
                self.assertEqual(len(values), 2)
                for value in values:
                    self.assertGreaterEqual(value, low)
                    self.assertLess(value, high)


if __name__ == "__main__":
    sys.exit(unittest.main())
