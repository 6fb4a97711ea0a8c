"""WAV files: reading whatever an interface or a DAW writes (8 to 32-bit
integer PCM, 32 and 64-bit float, plain or extensible headers), writing the
24-bit mono files of the capture signal."""
import struct

import numpy as np

PCM = 1
IEEE_FLOAT = 3
EXTENSIBLE = 0xFFFE


class AudioError(Exception):
    """A file that is not a WAV this program reads; the text says why."""


class Audio:
    def __init__(self, samples, sample_rate, channels, integer_bits):
        self.samples = samples          # float64, [frames, channels], full scale = 1
        self.sample_rate = sample_rate
        self.channels = channels
        self.integer_bits = integer_bits  # 0 for floating point

    @property
    def mono(self):
        return self.samples[:, 0]

    def recorded_channel(self):
        """(index, samples) of the loudest channel: a stereo export of a mono
        input often holds the take on one side and silence on the other."""
        energy = np.sum(np.square(self.samples), axis=0)
        index = int(np.argmax(energy)) if len(energy) else 0
        return index, self.samples[:, index]


def _chunks(data):
    at = 12
    while at + 8 <= len(data):
        name, size = struct.unpack_from("<4sI", data, at)
        body = data[at + 8:at + 8 + size]
        yield name, body
        at += 8 + size + (size & 1)


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 12 or data[:4] not in (b"RIFF", b"RF64") or data[8:12] != b"WAVE":
        raise AudioError("%s is not a WAV file" % path)
    fmt = None
    frames = None
    for name, body in _chunks(data):
        if name == b"fmt ":
            fmt = body
        elif name == b"data":
            frames = body
    if fmt is None or frames is None or len(fmt) < 16:
        raise AudioError("%s has no format or no data chunk" % path)
    tag, channels, rate, _, align, bits = struct.unpack_from("<HHIIHH", fmt, 0)
    if tag == EXTENSIBLE and len(fmt) >= 40:
        tag = struct.unpack_from("<H", fmt, 24)[0]
    if channels < 1 or align < channels:
        raise AudioError("%s: damaged format chunk" % path)
    width = align // channels
    usable = len(frames) - len(frames) % align
    raw = np.frombuffer(frames[:usable], dtype=np.uint8).reshape(-1, channels, width)
    if tag == IEEE_FLOAT and width in (4, 8):
        kind = "<f4" if width == 4 else "<f8"
        x = raw.reshape(-1).view(kind).astype(np.float64).reshape(-1, channels)
        return Audio(x, rate, channels, 0)
    if tag != PCM or width not in (1, 2, 3, 4):
        raise AudioError("%s: sample format %d with %d bytes per sample is not read" % (path, tag, width))
    if width == 1:
        x = (raw[:, :, 0].astype(np.float64) - 128.0) / 128.0
        return Audio(x, rate, channels, 8)
    # Little-endian signed integers of any width: widen to 32 bits at the top.
    wide = np.zeros(raw.shape[:2] + (4,), dtype=np.uint8)
    wide[:, :, 4 - width:] = raw
    q = wide.reshape(-1).view("<i4").reshape(-1, channels)
    return Audio(q / 2.0 ** 31, rate, channels, 8 * width)


def write_wav24(path, x, sample_rate):
    """Mono 24-bit PCM; values beyond full scale are clipped."""
    x = np.clip(np.asarray(x, dtype=np.float64), -1.0, 1.0 - 2.0 ** -23)
    q = np.round(x * 2.0 ** 23).astype("<i4")
    body = q.view(np.uint8).reshape(-1, 4)[:, :3].tobytes()
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(body), b"WAVE", b"fmt ", 16, PCM, 1,
                         int(sample_rate), int(sample_rate) * 3, 3, 24, b"data", len(body))
    with open(path, "wb") as f:
        f.write(header)
        f.write(body)
        if len(body) & 1:
            f.write(b"\0")


def write_wav_float(path, x, sample_rate):
    """Mono 32-bit float (what a DAW writes when it never clips)."""
    body = np.asarray(x, dtype="<f4").tobytes()
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(body), b"WAVE", b"fmt ", 16, IEEE_FLOAT, 1,
                         int(sample_rate), int(sample_rate) * 4, 4, 32, b"data", len(body))
    with open(path, "wb") as f:
        f.write(header)
        f.write(body)
