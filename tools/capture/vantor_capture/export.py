"""A trained capture as the model files Vantor plays.

.nam: the LSTM layout (architecture "LSTM", config input_size 1, hidden_size
H, num_layers 1, the flat weight list of lstm.nam_weights), 48 kHz, with
metadata: name, gear, author, levels in dBu when given, the loudness and
the validation ESR. Vantor's own JSON: {"model_data", "state_dict"} with
the LSTM's six tensors under PyTorch's names, no skip.

The loudness is what Vantor's amp loader levels a user model by: the RMS
level in dB of the model's output over the bundled demo DI clip (the clip
its built-in figure is measured on); without the clip it is left out and the
model plays unlevelled.
"""
import json
import os

import numpy as np

from . import audio
from .paths import TOOLS_DIR, import_training

NAM_VERSION = "0.5.4"
# The demo clip is measured in pieces side by side, each after 0.1 s of the
# audio before it: a level, not a waveform, is wanted, and one long run of
# the clip would take as long as a few epochs.
PIECE_SAMPLES = 24000
PIECE_WARM_SAMPLES = 4800
DEMO_DI = os.path.join(os.path.dirname(TOOLS_DIR), "resources", "demo", "demo-di.wav")
INSTALLED_DEMO_DI = os.path.join(TOOLS_DIR, "..", "demo", "demo-di.wav")


def demo_di():
    """The demo DI clip's samples, or None when it is not there."""
    for path in (DEMO_DI, INSTALLED_DEMO_DI):
        if os.path.exists(path):
            return audio.read_wav(path).mono
    return None


def loudness_db(model):
    x = demo_di()
    if x is None:
        return None
    y = import_training().running.run_in_pieces(model, x, PIECE_SAMPLES, PIECE_WARM_SAMPLES).astype(np.float64)
    return float(10.0 * np.log10(max(np.mean(y * y), 1e-30)))


def metadata(args, loudness, validation_esr):
    meta = {"name": args.name or os.path.splitext(os.path.basename(args.output))[0],
            "modeled_by": args.author or "", "gear_model": args.gear or "", "gear_type": args.gear_type,
            "validation_esr": round(validation_esr, 6)}
    if loudness is not None:
        meta["loudness"] = round(loudness, 2)
    if args.input_dbu is not None:
        meta["input_level_dbu"] = args.input_dbu
    if args.output_dbu is not None:
        meta["output_level_dbu"] = args.output_dbu
    return meta


def nam_document(model, meta, sample_rate):
    from .lstm import nam_weights
    return {"version": NAM_VERSION, "architecture": "LSTM",
            "config": {"input_size": 1, "hidden_size": model.hidden, "num_layers": 1},
            "weights": [float(v) for v in nam_weights(model)], "sample_rate": sample_rate, "metadata": meta}


def vantor_document(model, sample_rate):
    from .lstm import tensors
    data = {"model": "SimpleRNN", "input_size": 1, "skip": 0, "output_size": 1, "unit_type": "LSTM",
            "num_layers": 1, "hidden_size": model.hidden, "bias_fl": True, "sample_rate": sample_rate}
    state = {key: value.astype(float).tolist() for key, value in tensors(model).items()}
    return {"model_data": data, "state_dict": state}


def write_json(path, document):
    # float() of a float32 is exact, and repr of a double reads back to it.
    temporary = path + ".tmp"
    with open(temporary, "w") as out:
        json.dump(document, out)
    os.replace(temporary, path)
