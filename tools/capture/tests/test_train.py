"""`train` from end to end: a short signal through a small simulated amp,
20 s of training, the files it writes read back by the numpy
forward pass (the engine's tests hold the C++ loader to it) and, where the
renderer is built, played by vantor-render."""
import json
import os
import subprocess
import tempfile
import unittest

import numpy as np

import fixtures
from test_cli import run
from vantor_capture import audio
from vantor_capture.paths import import_tools

try:
    import torch
except ImportError:
    torch = None

import_tools()
import forward  # noqa: E402

LATENCY = 300
TRAIN_MINUTES = 0.3
# Untrained, the ESR is about 1 or more; 20 s on this little data
# gets well below this, and a broken loop, loss or export does not.
ESR_BOUND = 0.6
MATCH_TOLERANCE = 1e-5
# The exported network settles at zero for silence (-80 dBFS here).
SILENCE_SAMPLES = 24000
SILENCE_OFFSET_LIMIT = 1e-4
FORWARD_SECONDS = 0.5
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))


def renderer():
    path = os.environ.get("VANTOR_RENDER") or os.path.join(SOURCE_DIR, "build", "debug", "vantor-render")
    return path if os.access(path, os.X_OK) else None


@unittest.skipIf(torch is None, "training needs PyTorch (python3-torch), which `make test` does not install")
class Train(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.signal_path = os.path.join(cls.folder.name, "capture-signal.wav")
        signal, layout = fixtures.short_signal()
        from vantor_capture import layout as lay
        audio.write_wav24(cls.signal_path, signal, layout.sample_rate)
        lay.save(layout, lay.path_beside(cls.signal_path))
        cls.signal = audio.read_wav(cls.signal_path).mono
        cls.layout = layout
        cls.recording = os.path.join(cls.folder.name, "recording.wav")
        audio.write_wav_float(cls.recording, fixtures.record(fixtures.amp(cls.signal), LATENCY), layout.sample_rate)
        cls.nam = os.path.join(cls.folder.name, "my-amp.nam")
        cls.json = os.path.join(cls.folder.name, "my-amp.json")
        cls.code, cls.out, cls.err = run(
            "train", cls.signal_path, cls.recording, "-o", cls.nam, "--minutes", str(TRAIN_MINUTES),
            "--vantor-json", cls.json, "--name", "Test amp", "--gear", "Quillon 50", "--author", "Tests",
            "--input-dbu", "12", "--hidden", "12")
        with open(cls.nam) as f:
            cls.document = json.load(f)
        with open(cls.json) as f:
            cls.vantor = json.load(f)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_trains_and_writes_a_model_close_to_the_device(self):
        self.assertEqual(self.code, 0, self.err)
        self.assertIn("epoch 1: train loss", self.out)
        self.assertTrue(os.path.exists(self.nam + ".checkpoint.pt"))
        meta = self.document["metadata"]
        self.assertLess(meta["validation_esr"], ESR_BOUND, self.out)
        self.assertIn("validation ESR %.4g" % meta["validation_esr"], self.out)
        self.assertEqual((meta["name"], meta["gear_model"], meta["modeled_by"], meta["input_level_dbu"]),
                         ("Test amp", "Quillon 50", "Tests", 12.0))
        self.assertNotIn("output_level_dbu", meta)
        self.assertTrue(-60.0 < meta["loudness"] < 0.0, meta["loudness"])
        self.assertEqual((self.document["architecture"], self.document["config"], self.document["sample_rate"]),
                         ("LSTM", {"input_size": 1, "hidden_size": 12, "num_layers": 1}, 48000))

    def test_the_files_play_as_the_trainer_does(self):
        from vantor_capture.lstm import CaptureLSTM
        from vantor_capture.paths import import_training
        model = CaptureLSTM(12, input_gain=1.0)
        model.load_state_dict({key: torch.tensor(value) for key, value in self.vantor["state_dict"].items()})
        start = self.layout.start("settle")
        x = self.signal[start:start + int(FORWARD_SECONDS * self.layout.sample_rate)]
        mine = import_training().running.run(model, x)
        for name, theirs in (("nam", forward.nam_lstm(self.document, x)),
                             ("vantor", forward.vantor_lstm(self.vantor, x, 0.0))):
            with self.subTest(name):
                self.assertLess(float(np.max(np.abs(theirs - mine))), MATCH_TOLERANCE)
        self.assertLess(float(np.max(np.abs(mine))), 2.0)
        silence = forward.nam_lstm(self.document, np.zeros(SILENCE_SAMPLES))
        self.assertLess(abs(float(np.mean(silence[-SILENCE_SAMPLES // 4:]))), SILENCE_OFFSET_LIMIT)

    @unittest.skipIf(renderer() is None, "vantor-render is not built (set VANTOR_RENDER)")
    def test_vantor_render_loads_and_plays_the_nam(self):
        di = os.path.join(self.folder.name, "di.wav")
        start = self.layout.start("validation-start")
        audio.write_wav24(di, self.signal[start:start + self.layout.sample_rate], self.layout.sample_rate)
        out = os.path.join(self.folder.name, "out.wav")
        done = subprocess.run([renderer(), "--amp-model", self.nam, di, out], capture_output=True, text=True,
                              timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        y = audio.read_wav(out).mono
        self.assertTrue(np.all(np.isfinite(y)))
        self.assertGreater(float(np.max(np.abs(y))), 1e-3)

    def test_a_second_run_resumes_from_the_checkpoint(self):
        code, out, err = run("train", self.signal_path, self.recording, "-o", self.nam, "--minutes",
                             str(TRAIN_MINUTES), "--hidden", "12")
        self.assertEqual(code, 0, err)
        self.assertIn("resumed at epoch", out)
        self.assertNotIn("epoch 1:", out)
        code, _, err = run("train", self.signal_path, self.recording, "-o", self.nam, "--hidden", "16")
        self.assertEqual(code, 2)
        self.assertIn("another --hidden", err)

    def test_a_recording_that_fails_the_checks_is_not_trained_on(self):
        clipped = os.path.join(self.folder.name, "clipped.wav")
        audio.write_wav_float(clipped, np.clip(4.0 * fixtures.record(fixtures.amp(self.signal)), -1, 1),
                              self.layout.sample_rate)
        code, out, err = run("train", self.signal_path, clipped, "-o", os.path.join(self.folder.name, "x.nam"))
        self.assertEqual(code, 1)
        self.assertIn("FAIL clipping:", err)
        self.assertNotIn("epoch", out)
