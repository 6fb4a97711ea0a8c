"""The network a capture trains: one LSTM layer and a linear head, the
recording's sample out for the signal's sample in. No skip from input to
output, because the .nam LSTM has none. A fixed input gain lets the gates
see a guitar's small samples at the scale their initial weights suit; the
export folds it into the input weights, so the files hold a network of gain
one that plays the same."""
import numpy as np
import torch

DEFAULT_HIDDEN = 16
SMALLEST_HIDDEN = 8
LARGEST_HIDDEN = 40
INPUT_GAIN = 10.0


class CaptureLSTM(torch.nn.Module):
    def __init__(self, hidden=DEFAULT_HIDDEN, input_gain=INPUT_GAIN):
        super().__init__()
        self.hidden = hidden
        self.input_gain = input_gain
        self.rec = torch.nn.LSTM(1, hidden, batch_first=True)
        self.lin = torch.nn.Linear(hidden, 1)

    def forward(self, x, state=None):
        """x: (B, T, 1) -> (B, T, 1), state."""
        h, state = self.rec(x * self.input_gain if self.input_gain != 1.0 else x, state)
        return self.lin(h), state


def tensors(model):
    """The weights as float32 numpy arrays under PyTorch's names, the input
    gain folded into the input weights."""
    t = {key: value.detach().cpu().numpy().astype(np.float32) for key, value in model.state_dict().items()}
    t["rec.weight_ih_l0"] = (t["rec.weight_ih_l0"] * np.float32(model.input_gain)).astype(np.float32)
    return t


def nam_weights(model):
    """The flat list of a one-layer .nam LSTM: [W_ih | W_hh] (4H x (1 + H),
    row-major, gates i, f, g, o), the summed bias (4H), the initial h and c
    (zero: the network starts from rest, as it trained), the head's weights
    (H) and its bias."""
    t = tensors(model)
    hidden = model.hidden
    both = np.concatenate([t["rec.weight_ih_l0"], t["rec.weight_hh_l0"]], axis=1)
    bias = t["rec.bias_ih_l0"] + t["rec.bias_hh_l0"]
    parts = [both.ravel(), bias, np.zeros(hidden, np.float32), np.zeros(hidden, np.float32),
             t["lin.weight"].ravel(), t["lin.bias"].ravel()]
    return np.concatenate(parts).astype(np.float32)
