"""Training a capture's LSTM from the aligned recording.

The network learns from the span the signal plays between the validation
passes (sweeps, noise, guitar, burst and ring-out) and is measured, after
every epoch, on both validation passes, each from the quiet second before
it. The validation passes are never trained on, so the ESR printed is the
one `compare` measures on the exported file.
"""
import hashlib
import os
import signal as signals
import time

import numpy as np

from . import align as al
from .paths import import_training

TRAIN_FROM = "sweeps"
TRAIN_TO = "ring-out"
# A small LSTM's cost is almost all per time step, hardly per sequence: a
# wide batch of short segments learns the most per second.
SEGMENT_SAMPLES = 8192
WARM_SAMPLES = 1024
CHUNK_SAMPLES = 512
BATCH = 32
EPOCH_BATCHES = 8
# Validation during training: the passes cut into pieces run side by side,
# each after this much of the audio before it (the network's memory is a few
# milliseconds; the exact figure, each pass from silence, is taken at the end).
PIECE_SAMPLES = 24000
PIECE_WARM_SAMPLES = 4800
# More threads than this slow a network this small down.
MOST_THREADS = 4
LEARNING_RATE = 3e-3
# Halved after every second epoch in a row that did not improve the
# validation ESR.
LEARNING_RATE_FLOOR = 1e-4
# Loss: the plain ESR, which the result is judged on, plus a quarter of the
# pre-emphasised ESR, so the highs are not left to chance. On short runs this
# reached a lower validation ESR than either alone or half and half.
WEIGHT_PRE_EMPHASIS = 0.25
WEIGHT_PLAIN = 1.0
SEED = 1234
# The network's output for silence, after it has settled.
SILENCE_SETTLE_S = 0.5
SILENCE_MEASURE_SAMPLES = 2000


class Data:
    """Signal and aligned recording of the training span and of the
    validation passes (each with its pre-roll)."""

    def __init__(self, signal, recording, layout, alignment):
        first, last = layout.start(TRAIN_FROM), layout.end(TRAIN_TO)
        self.train_x = np.asarray(signal[first:last], np.float32)
        self.train_y = al.aligned(recording, alignment, first, last - first).astype(np.float32)
        self.preroll = layout.segments["settle"][1]
        xs, ys = [], []
        for name in ("validation-start", "validation-end"):
            start, length = layout.segments[name]
            xs.append(signal[start - self.preroll:start + length])
            ys.append(al.aligned(recording, alignment, start - self.preroll, length + self.preroll))
        self.valid_x = np.asarray(xs, np.float32)
        self.valid_y = np.asarray(ys, np.float32)
        px, py = [], []
        for x, y in zip(self.valid_x, self.valid_y):
            for first in range(self.preroll, len(x) - PIECE_SAMPLES + 1, PIECE_SAMPLES):
                px.append(x[first - PIECE_WARM_SAMPLES:first + PIECE_SAMPLES])
                py.append(y[first - PIECE_WARM_SAMPLES:first + PIECE_SAMPLES])
        self.piece_x = np.asarray(px, np.float32)
        self.piece_y = np.asarray(py, np.float32)
        self.rate = layout.sample_rate

    def fingerprint(self):
        digest = hashlib.sha1()
        for array in (self.train_x, self.train_y, self.valid_x, self.valid_y):
            digest.update(np.ascontiguousarray(array).tobytes())
        return digest.hexdigest()

    def batch(self, rng, size):
        span = WARM_SAMPLES + SEGMENT_SAMPLES
        offsets = rng.integers(0, max(len(self.train_x) - span, 1), size)
        x = np.stack([self.train_x[o:o + span] for o in offsets])
        y = np.stack([self.train_y[o:o + span] for o in offsets])
        return x, y

    def batches_per_epoch(self):
        """One pass over the training span, but no more than EPOCH_BATCHES, so
        the ESR is looked at (and a checkpoint written) every half minute or so."""
        return max(1, min(EPOCH_BATCHES, int(np.ceil(len(self.train_x) / (BATCH * SEGMENT_SAMPLES)))))


def _esr(target, output):
    return float(np.sum((target - output) ** 2) / max(np.sum(target ** 2), 1e-30))


def quick_validation_esr(model, data):
    """The validation ESR from the pieces side by side (within a few per cent
    of the exact one)."""
    training = import_training()
    y = training.running.run(model, data.piece_x)[:, PIECE_WARM_SAMPLES:].astype(np.float64)
    return _esr(data.piece_y[:, PIECE_WARM_SAMPLES:].astype(np.float64), y)


def validation_esr(model, data, each=False):
    """ESR over both validation passes, each run from the silence before it
    (the pre-roll not scored); with each, also each pass's own."""
    training = import_training()
    y = training.running.run(model, data.valid_x)[:, data.preroll:].astype(np.float64)
    target = data.valid_y[:, data.preroll:].astype(np.float64)
    both = _esr(target, y)
    if not each:
        return both
    return both, [_esr(t, o) for t, o in zip(target, y)]


def _minutes(seconds):
    seconds = int(round(seconds))
    return "%d:%02d" % (seconds // 60, seconds % 60)


def threads():
    """The cores this process may run on (all of them, unless pinned), at most MOST_THREADS."""
    try:
        cores = len(os.sched_getaffinity(0))
    except AttributeError:
        cores = os.cpu_count() or 1
    return max(1, min(cores, MOST_THREADS))


class Run:
    """One training run, resumable from its checkpoint file."""

    def __init__(self, data, hidden, checkpoint_path, minutes, patience, fresh=False, log=print):
        import torch
        from .lstm import CaptureLSTM
        self.torch = torch
        self.training = import_training()
        self.data = data
        self.path = checkpoint_path
        self.log = log
        torch.manual_seed(SEED)
        self.model = CaptureLSTM(hidden)
        self.optimiser = torch.optim.Adam(self.model.parameters(), lr=LEARNING_RATE)
        self.epoch = 0
        self.fingerprint = data.fingerprint()
        saved = None if fresh else self.training.checkpoint.load(checkpoint_path)
        spent, best, stale = 0.0, float("inf"), 0
        if saved is not None:
            if saved.get("fingerprint") != self.fingerprint or saved.get("hidden") != hidden:
                raise ValueError("%s is from another recording or another --hidden: delete it or pass --fresh"
                                 % checkpoint_path)
            self.model.load_state_dict(saved["model"])
            self.optimiser.load_state_dict(saved["optimiser"])
            self.epoch, spent, best, stale = saved["epoch"], saved["spent_seconds"], saved["best"], saved["stale"]
        self.stopping = self.training.stopping.Stopping(minutes, patience, spent, best, stale)
        if saved is not None:
            self.stopping.best_state = saved["best_model"]
            log("resumed at epoch %d (best validation ESR %.4g, %s trained)" % (self.epoch, best, _minutes(spent)))
        self.loss = self.training.loss.ChunkLoss(WEIGHT_PRE_EMPHASIS, WEIGHT_PLAIN)

    def save(self):
        self.training.checkpoint.save(self.path, {
            "model": self.model.state_dict(), "optimiser": self.optimiser.state_dict(), "epoch": self.epoch,
            "spent_seconds": self.stopping.spent_seconds, "best": self.stopping.best, "stale": self.stopping.stale,
            "best_model": self.stopping.best_state, "hidden": self.model.hidden, "fingerprint": self.fingerprint})

    def _one_epoch(self):
        rng = np.random.default_rng(SEED + self.epoch)
        total = 0.0
        steps = self.data.batches_per_epoch()
        for done in range(steps):
            if done and self.stopping.left_seconds <= 0.0:
                steps = done
                break
            x, y = self.data.batch(rng, BATCH)
            total += self.training.tbptt.train_batch(
                self.model, self.optimiser, self.torch.from_numpy(x), self.torch.from_numpy(y), self.loss,
                WARM_SAMPLES, CHUNK_SAMPLES)
        return total / steps

    def _slow_down(self):
        for group in self.optimiser.param_groups:
            group["lr"] = max(LEARNING_RATE_FLOOR, group["lr"] * 0.5)

    def train(self):
        """Epochs until the budget is spent or the ESR stops improving; a
        checkpoint after each. Ctrl-C saves and raises KeyboardInterrupt."""
        self.torch.set_num_threads(threads())
        # SIGTERM (a closed terminal, a job stopped) is treated like Ctrl-C.
        previous = signals.signal(signals.SIGTERM, signals.default_int_handler)
        try:
            if self.stopping.best_state is None:
                self.stopping.record(quick_validation_esr(self.model, self.data), self.model)
            while self.stopping.reason() is None:
                started = time.monotonic()
                train_loss = self._one_epoch()
                self.epoch += 1
                value = quick_validation_esr(self.model, self.data)
                improved = self.stopping.record(value, self.model)
                if not improved and self.stopping.stale % 2 == 0:
                    self._slow_down()
                self.save()
                self.log("epoch %d: train loss %.4f, validation ESR %.4g%s, %.1f s, %s left" % (
                    self.epoch, train_loss, value, " (best)" if improved else "", time.monotonic() - started,
                    _minutes(self.stopping.left_seconds)))
        except KeyboardInterrupt:
            self.save()
            raise
        finally:
            signals.signal(signals.SIGTERM, previous)
        self.log("stopped: %s" % self.stopping.reason())
        self.model.load_state_dict(self.stopping.best_state)
        return self.model


def trim_silence_offset(model, rate):
    """Moves the head's bias so the output settles at zero for silence. An
    amp's or pedal's output is AC-coupled, so what the network keeps there is
    its own error, and Vantor's chain has no DC blocker after the model to
    take it out. Returns the offset taken out."""
    import torch
    training = import_training()
    settled = training.running.run(model, np.zeros(int(SILENCE_SETTLE_S * rate), np.float32))
    offset = float(np.mean(settled[-SILENCE_MEASURE_SAMPLES:]))
    with torch.no_grad():
        model.lin.bias -= offset
    return offset
