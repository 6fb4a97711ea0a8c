"""A network on long audio: from zero state, chunk by chunk, no gradient."""
import numpy as np
import torch

CHUNK_SAMPLES = 8192


@torch.no_grad()
def run(model, x, chunk=CHUNK_SAMPLES):
    """x: (T,) or (B, T) numpy -> numpy of the same shape (float32)."""
    model.eval()
    batch = np.atleast_2d(np.asarray(x, dtype=np.float32))
    inputs = torch.from_numpy(np.ascontiguousarray(batch))[..., None]
    outputs, state = [], None
    for first in range(0, inputs.shape[1], chunk):
        y, state = model(inputs[:, first:first + chunk], state)
        outputs.append(y[..., 0])
    y = torch.cat(outputs, 1).numpy()
    return y[0] if np.ndim(x) == 1 else y


@torch.no_grad()
def run_in_pieces(model, x, piece, warm):
    """x: (T,) numpy -> (T,) numpy, run as pieces of `piece` samples side by
    side, each after `warm` samples of the audio before it (silence before
    the first). Much faster than one long run, and as good wherever the
    network's memory is shorter than `warm`."""
    x = np.asarray(x, dtype=np.float32)
    count = int(np.ceil(len(x) / piece))
    padded = np.concatenate([np.zeros(warm, np.float32), x, np.zeros(count * piece - len(x), np.float32)])
    pieces = np.stack([padded[i * piece:i * piece + warm + piece] for i in range(count)])
    y = run(model, pieces)[:, warm:]
    return y.reshape(-1)[:len(x)]
