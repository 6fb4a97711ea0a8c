"""How close a model file comes to the recording it was made from.

The model plays the signal from the quiet second before the validation pass
(so its receptive field and its state start from silence, as they do in the
recording) and its output is measured against the aligned recording there.
"""
import json

import numpy as np

from . import align as al
from .checks import esr
from .paths import import_tools

DEFAULT_KNOB = 0.5


class ModelError(Exception):
    pass


def load_model(path):
    try:
        with open(path) as f:
            document = json.load(f)
    except (OSError, ValueError) as error:
        raise ModelError("%s: not a model file (%s)" % (path, error))
    if not isinstance(document, dict):
        raise ModelError("%s: not a model file" % path)
    return document


def model_rate(document):
    if "architecture" in document:
        return document.get("sample_rate")
    return document.get("model_data", {}).get("sample_rate")


def run_model(document, x, knob=DEFAULT_KNOB):
    import_tools()
    import forward
    architecture = document.get("architecture")
    if architecture == "WaveNet":
        return forward.wavenet(document, x)
    if architecture == "LSTM":
        return forward.nam_lstm(document, x)
    if "state_dict" in document:
        return forward.vantor_lstm(document, x, knob)
    raise ModelError("architecture %r is not one Vantor plays (WaveNet, LSTM or Vantor's own)" % architecture)


def compare(document, signal, recording, layout, alignment, segment="validation-start", knob=DEFAULT_KNOB):
    """ESR of the model's output against the recording on segment."""
    start, length = layout.segments[segment]
    preroll = layout.segments["settle"][1] if segment == "validation-start" else layout.segments["ring-out"][1]
    output = run_model(document, signal[start - preroll:start + length], knob)[preroll:]
    target = al.aligned(recording, alignment, start, length)
    return esr(target, np.asarray(output, dtype=np.float64))
