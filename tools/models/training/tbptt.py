"""One pass of truncated back-propagation through time over a batch.

Each segment first runs `warm` samples without gradient (the network's
state settles into what the audio before it leaves), then the rest in chunks
of `chunk` samples: a loss and an update per chunk, the state carried on but
detached, so the gradient reaches back one chunk at most.
"""
import torch

GRADIENT_CLIP_NORM = 1.0


def train_batch(model, optimiser, inputs, targets, loss, warm, chunk):
    """model(x, state) -> (y, state) with x, y: (B, T, 1). inputs, targets:
    (B, warm + n) tensors. Returns the mean loss over the chunks."""
    model.train()
    with torch.no_grad():
        _, state = model(inputs[:, :warm, None], None)
    loss.start(targets[:, warm - 1:warm])
    total, count = 0.0, 0
    for first in range(warm, inputs.shape[1], chunk):
        output, state = model(inputs[:, first:first + chunk, None], state)
        value = loss(output[..., 0], targets[:, first:first + chunk])
        optimiser.zero_grad()
        value.backward()
        torch.nn.utils.clip_grad_norm_(model.parameters(), GRADIENT_CLIP_NORM)
        optimiser.step()
        state = tuple(s.detach() for s in state)
        total += float(value)
        count += 1
    return total / max(count, 1)
