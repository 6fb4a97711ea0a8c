"""Independent forward passes of the model files Vantor plays, in numpy.

Written from the formats' public descriptions, not from any player's code,
in double precision with the library's tanh and exp: the C++ engine must
agree with these within 1e-5.

  wavenet(document, x)   a first-generation .nam WaveNet
  nam_lstm(document, x)  a .nam LSTM
  vantor_lstm(document, x, knob)  Vantor's own format
"""
import numpy as np

ACTIVATIONS = {
    "Tanh": np.tanh,
    "Fasttanh": np.tanh,  # a player's approximation of tanh; tanh is what it stands for
    "Hardtanh": lambda z: np.clip(z, -1.0, 1.0),
    "ReLU": lambda z: np.maximum(z, 0.0),
    "LeakyReLU": lambda z: np.where(z > 0.0, z, 0.01 * z),
    "Sigmoid": lambda z: 1.0 / (1.0 + np.exp(-z)),
    "SiLU": lambda z: z / (1.0 + np.exp(-z)),
    "Hardswish": lambda z: z * np.clip(z + 3.0, 0.0, 6.0) / 6.0,
    "Softsign": lambda z: z / (1.0 + np.abs(z)),
}


def sigmoid(z):
    return 1.0 / (1.0 + np.exp(-z))


class _Weights:
    """The flat list, taken in order."""

    def __init__(self, values):
        self.values = np.asarray(values, dtype=np.float64)
        self.next = 0

    def take(self, *shape):
        count = int(np.prod(shape))
        block = self.values[self.next:self.next + count].reshape(shape)
        self.next += count
        return block

    def done(self):
        assert self.next == len(self.values), (self.next, len(self.values))


def _causal_conv(x, weight, bias, dilation):
    """x: [in, T]; weight: [out, in, K] (PyTorch's layout); tap k reads
    x[t - (K - 1 - k) * dilation], zero before the start."""
    out_channels, _, taps = weight.shape
    frames = x.shape[1]
    y = np.zeros((out_channels, frames)) if bias is None else np.repeat(bias[:, None], frames, axis=1)
    for k in range(taps):
        shift = (taps - 1 - k) * dilation
        shifted = np.zeros_like(x)
        if shift < frames:
            shifted[:, shift:] = x[:, :frames - shift]
        y = y + weight[:, :, k] @ shifted
    return y


def wavenet(document, x):
    config = document["config"]
    weights = _Weights(document["weights"])
    x = np.asarray(x, dtype=np.float64)[None, :]
    condition = x
    layer_input = x
    head = None
    for array in config["layers"]:
        channels = array["channels"]
        conv_out = 2 * channels if array.get("gated", False) else channels
        activation = ACTIVATIONS[array["activation"]]
        rechannel = weights.take(channels, array["input_size"], 1)
        residual = _causal_conv(layer_input, rechannel, None, 1)
        head_sum = np.zeros((channels, x.shape[1])) if head is None else head
        for dilation in array["dilations"]:
            conv_w = weights.take(conv_out, channels, array["kernel_size"])
            conv_b = weights.take(conv_out)
            mix_w = weights.take(conv_out, array["condition_size"], 1)
            out_w = weights.take(channels, channels, 1)
            out_b = weights.take(channels)
            z = _causal_conv(residual, conv_w, conv_b, dilation) + _causal_conv(condition, mix_w, None, 1)
            if array.get("gated", False):
                a = activation(z[:channels]) * sigmoid(z[channels:])
            else:
                a = activation(z)
            head_sum = head_sum + a
            residual = residual + _causal_conv(a, out_w, out_b, 1)
        head_w = weights.take(array["head_size"], channels, 1)
        head_b = weights.take(array["head_size"]) if array.get("head_bias", False) else None
        head = _causal_conv(head_sum, head_w, head_b, 1)
        layer_input = residual
    head_scale = weights.take(1)[0]
    weights.done()
    return head_scale * head[0]


def _lstm_run(layers, head_w, head_b, x, skip):
    """layers: list of (w_ih [4H, in], w_hh [4H, H], bias [4H], h0, c0); x: [T, in]."""
    states = [(h0.copy(), c0.copy()) for (_, _, _, h0, c0) in layers]
    out = np.zeros(len(x))
    for t in range(len(x)):
        v = x[t]
        for index, (w_ih, w_hh, bias, _, _) in enumerate(layers):
            h, c = states[index]
            units = len(h)
            g = w_ih @ v + w_hh @ h + bias
            i, f, cand, o = (sigmoid(g[:units]), sigmoid(g[units:2 * units]), np.tanh(g[2 * units:3 * units]),
                             sigmoid(g[3 * units:]))
            c = f * c + i * cand
            h = o * np.tanh(c)
            states[index] = (h, c)
            v = h
        out[t] = head_w @ v + head_b + (x[t][0] if skip else 0.0)
    return out


def nam_lstm(document, x):
    config = document["config"]
    weights = _Weights(document["weights"])
    units = config["hidden_size"]
    layers = []
    for index in range(config["num_layers"]):
        inputs = config.get("input_size", 1) if index == 0 else units
        both = weights.take(4 * units, inputs + units)
        bias = weights.take(4 * units)
        h0 = weights.take(units)
        c0 = weights.take(units)
        layers.append((both[:, :inputs], both[:, inputs:], bias, h0, c0))
    head_w = weights.take(units)
    head_b = weights.take(1)[0]
    weights.done()
    return _lstm_run(layers, head_w, head_b, np.asarray(x, dtype=np.float64)[:, None], skip=False)


def vantor_lstm(document, x, knob):
    state = document["state_dict"]
    data = document.get("model_data", {})
    layers = []
    index = 0
    while "rec.weight_ih_l%d" % index in state:
        w_ih = np.asarray(state["rec.weight_ih_l%d" % index], dtype=np.float64)
        w_hh = np.asarray(state["rec.weight_hh_l%d" % index], dtype=np.float64)
        bias = (np.asarray(state["rec.bias_ih_l%d" % index], dtype=np.float64)
                + np.asarray(state["rec.bias_hh_l%d" % index], dtype=np.float64))
        units = w_hh.shape[1]
        layers.append((w_ih, w_hh, bias, np.zeros(units), np.zeros(units)))
        index += 1
    head_w = np.asarray(state["lin.weight"], dtype=np.float64)[0]
    head_b = float(np.asarray(state["lin.bias"], dtype=np.float64)[0])
    x = np.asarray(x, dtype=np.float64)
    inputs = layers[0][0].shape[1]
    columns = [x] if inputs == 1 else [x, np.full_like(x, knob)]
    return _lstm_run(layers, head_w, head_b, np.stack(columns, axis=1), skip=bool(data.get("skip", 1)))
