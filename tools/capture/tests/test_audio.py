"""The WAV reader takes what interfaces and recording programs write."""
import os
import struct
import tempfile
import unittest

import numpy as np

from vantor_capture import audio


def wav(path, frames, tag, bits, rate=48000, extensible=False):
    """frames: [n, channels] already in the file's sample type."""
    channels = frames.shape[1]
    align = channels * bits // 8
    if bits == 24:
        body = frames.astype("<i4").view(np.uint8).reshape(-1, 4)[:, :3].tobytes()
    else:
        body = frames.tobytes()
    if extensible:
        fmt = struct.pack("<HHIIHHHHI16s", audio.EXTENSIBLE, channels, rate, rate * align, align, bits, 22, bits,
                          0, struct.pack("<H", tag) + b"\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71")
    else:
        fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits)
    # A chunk the reader must step over, with an odd size and its pad byte.
    extra = b"LIST" + struct.pack("<I", 3) + b"abc\x00"
    data = b"fmt " + struct.pack("<I", len(fmt)) + fmt + extra + b"data" + struct.pack("<I", len(body)) + body
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + len(data)) + b"WAVE" + data)


class Reader(unittest.TestCase):
    def test_every_common_format_reads_to_the_same_samples(self):
        x = np.array([[0.5, -0.25], [-1.0, 0.125], [0.0, 0.75]])
        cases = [
            ("16-bit", np.round(x * 32767).astype("<i2"), audio.PCM, 16, 1.0 / 32767, False),
            ("24-bit", np.round(x * (2 ** 23 - 1)).astype("<i4"), audio.PCM, 24, 1.0 / 2 ** 22, False),
            ("32-bit", np.round(x * (2 ** 31 - 1)).astype("<i4"), audio.PCM, 32, 1e-9, False),
            ("float", x.astype("<f4"), audio.IEEE_FLOAT, 32, 1e-7, False),
            ("double, extensible", x.astype("<f8"), audio.IEEE_FLOAT, 64, 1e-15, True),
            ("24-bit, extensible", np.round(x * (2 ** 23 - 1)).astype("<i4"), audio.PCM, 24, 1.0 / 2 ** 22, True),
        ]
        with tempfile.TemporaryDirectory() as folder:
            for name, frames, tag, bits, tolerance, extensible in cases:
                with self.subTest(format=name):
                    path = os.path.join(folder, "take.wav")
                    wav(path, frames, tag, bits, rate=44100, extensible=extensible)
                    read = audio.read_wav(path)
                    self.assertEqual((read.sample_rate, read.channels), (44100, 2))
                    np.testing.assert_allclose(read.samples, x, atol=tolerance)

    def test_what_is_not_a_wav_is_refused_with_a_reason(self):
        with tempfile.TemporaryDirectory() as folder:
            for name, content in (("empty", b""), ("text", b"hello, this is not audio"),
                                  ("no data", b"RIFF\x04\x00\x00\x00WAVE")):
                with self.subTest(file=name):
                    path = os.path.join(folder, name + ".wav")
                    with open(path, "wb") as f:
                        f.write(content)
                    with self.assertRaises(audio.AudioError):
                        audio.read_wav(path)

    def test_the_signal_writer_round_trips_at_24_bits(self):
        x = np.sin(np.arange(1000) * 0.01) * 0.9
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "s.wav")
            audio.write_wav24(path, x, 48000)
            read = audio.read_wav(path)
        self.assertEqual((read.sample_rate, read.channels, read.integer_bits), (48000, 1, 24))
        np.testing.assert_allclose(read.mono, x, atol=2.0 ** -23)


if __name__ == "__main__":
    unittest.main()
