#!/usr/bin/python3
"""Random-weight model files of every architecture Vantor plays, and the
reference outputs its tests compare the C++ engine with.

  /usr/bin/python3 tools/user_models/make_user_models.py --files DIR
      writes each case as a real file: DIR/<name>.nam (.nam WaveNets and
      LSTMs) or DIR/<name>.json (Vantor's own format)
  /usr/bin/python3 tools/user_models/make_user_models.py --reference tests/data/user_models
      writes manifest.json (every case without its weights, which the
      generator below makes again) and <name>.f32, the forward pass of
      forward.py on the test input (little-endian float32)

The weights come from a counter-based generator (splitmix64 of the seed and
the index, 24 bits scaled to [-1, 1), times the case's scale in float32), so
the tests rebuild exactly these files from the manifest and the repository
holds only their descriptions and outputs. The WaveNet sizes are the four
first-generation ones as publicly described ("standard", "lite", "feather",
"nano"); the other cases cover the rest of the family: gating, kernel sizes
other than 3, three arrays, every activation, head biases, channel counts
that are not multiples of a lane group, LSTMs of several layers.
"""
import argparse
import json
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import forward  # noqa: E402

MASK = (1 << 64) - 1
INPUT = {"seed": 7, "length": 4160, "scale": 0.5}
KNOB = 0.3
DILATIONS_STANDARD = [1, 2, 4, 8, 16, 32, 64, 128, 256, 512]
DILATIONS_SMALL_FIRST = [1, 2, 4, 8, 16, 32, 64]
DILATIONS_SMALL_SECOND = [128, 256, 512, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512]


def uniform(seed, count, scale):
    """The shared generator; the C++ tests compute the very same floats."""
    values = np.empty(count, dtype=np.float32)
    golden = 0x9E3779B97F4A7C15
    for i in range(count):
        z = ((seed << 32) + (i + 1) * golden) & MASK
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        z ^= z >> 31
        u = np.float32((z >> 40) * 2.0 ** -23 - 1.0)
        values[i] = np.float32(scale) * u
    return values


def layer(input_size, channels, head_size, dilations, activation="Tanh", kernel=3, gated=False, head_bias=False):
    return {"input_size": input_size, "condition_size": 1, "head_size": head_size, "channels": channels,
            "kernel_size": kernel, "dilations": dilations, "activation": activation, "gated": gated,
            "head_bias": head_bias}


def a1(channels, head, first, second):
    return [layer(1, channels, head, first), layer(channels, head, 1, second, head_bias=True)]


def wavenet_count(config):
    total = 1
    for array in config["layers"]:
        c = array["channels"]
        out = 2 * c if array["gated"] else c
        per_layer = out * c * array["kernel_size"] + out + out * array["condition_size"] + c * c + c
        total += c * array["input_size"] + len(array["dilations"]) * per_layer + array["head_size"] * c
        total += array["head_size"] if array["head_bias"] else 0
    return total


def lstm_count(config):
    h = config["hidden_size"]
    total = h + 1
    for index in range(config["num_layers"]):
        inputs = config["input_size"] if index == 0 else h
        total += 4 * h * (inputs + h) + 4 * h + 2 * h
    return total


def metadata(name):
    return {"name": name, "modeled_by": "Vantor tests", "gear_make": "Quillon", "gear_model": "Random " + name,
            "gear_type": "amp", "tone_type": "crunch", "loudness": -18.5, "input_level_dbu": 12.0,
            "output_level_dbu": 6.0}


def nam_case(name, architecture, config, seed, scale, sample_rate=48000):
    document = {"version": "0.5.4", "architecture": architecture, "config": config, "metadata": metadata(name)}
    if sample_rate is not None:
        document["sample_rate"] = sample_rate
    count = wavenet_count(config) if architecture == "WaveNet" else lstm_count(config)
    return {"name": name, "kind": "nam", "document": document,
            "weights": {"seed": seed, "scale": scale, "count": count}}


def vantor_case(name, inputs, units, layers, skip, seed, scale, sample_rate=None):
    data = {"model": "SimpleRNN", "input_size": inputs, "skip": skip, "output_size": 1, "unit_type": "LSTM",
            "num_layers": layers, "hidden_size": units, "bias_fl": True}
    if sample_rate is not None:
        data["sample_rate"] = sample_rate
    tensors = []
    for index in range(layers):
        tensors += [["rec.weight_ih_l%d" % index, [4 * units, inputs if index == 0 else units]],
                    ["rec.weight_hh_l%d" % index, [4 * units, units]],
                    ["rec.bias_ih_l%d" % index, [4 * units]],
                    ["rec.bias_hh_l%d" % index, [4 * units]]]
    tensors += [["lin.weight", [1, units]], ["lin.bias", [1]]]
    return {"name": name, "kind": "vantor", "document": {"model_data": data, "state_dict": {}},
            "tensors": tensors, "weights": {"seed": seed, "scale": scale}}


CASES = [
    nam_case("standard", "WaveNet", {"layers": a1(16, 8, DILATIONS_STANDARD, DILATIONS_STANDARD), "head": None,
                                     "head_scale": 0.02}, 1, 0.3),
    nam_case("lite", "WaveNet", {"layers": a1(12, 6, DILATIONS_SMALL_FIRST, DILATIONS_SMALL_SECOND), "head": None,
                                 "head_scale": 0.02}, 2, 0.3, sample_rate=None),
    nam_case("feather", "WaveNet", {"layers": a1(8, 4, DILATIONS_SMALL_FIRST, DILATIONS_SMALL_SECOND), "head": None,
                                    "head_scale": 0.02}, 3, 0.5),
    nam_case("nano", "WaveNet", {"layers": a1(4, 2, DILATIONS_SMALL_FIRST, DILATIONS_SMALL_SECOND), "head": None,
                                 "head_scale": 0.02}, 4, 0.6, sample_rate=44100),
    nam_case("gated-relu-hardtanh", "WaveNet",
             {"layers": [layer(1, 5, 3, [1, 3, 9, 27], "ReLU", kernel=2, gated=True),
                         layer(5, 3, 1, [1, 7, 2], "Hardtanh", kernel=4, head_bias=True)], "head": None,
              "head_scale": 0.1}, 5, 0.4),
    nam_case("three-arrays", "WaveNet",
             {"layers": [layer(1, 6, 4, [1, 2, 4], "Sigmoid", kernel=5),
                         layer(6, 4, 2, [8, 1], "LeakyReLU", kernel=1, gated=True, head_bias=True),
                         layer(4, 2, 1, [3, 16, 1], "Hardswish", kernel=3)], "head": None, "head_scale": 0.5},
             6, 0.5),
    nam_case("silu-softsign-fasttanh", "WaveNet",
             {"layers": [layer(1, 7, 3, [1, 5, 25], "SiLU", kernel=3, gated=True),
                         layer(7, 3, 2, [2, 6], "Softsign", kernel=2),
                         layer(3, 2, 1, [1, 4], "Fasttanh", kernel=3, head_bias=True)], "head": None,
              "head_scale": 0.3}, 7, 0.5),
    nam_case("lstm-1x24", "LSTM", {"input_size": 1, "hidden_size": 24, "num_layers": 1}, 8, 0.8),
    nam_case("lstm-3x8", "LSTM", {"input_size": 1, "hidden_size": 8, "num_layers": 3}, 9, 0.9),
    vantor_case("vantor-knob-12", 2, 12, 1, 1, 10, 0.3),
    vantor_case("vantor-2x20-44k", 1, 20, 2, 0, 11, 0.7, sample_rate=44100),
]


def build_document(case):
    document = json.loads(json.dumps(case["document"]))
    if case["kind"] == "nam":
        w = case["weights"]
        document["weights"] = [float(v) for v in uniform(w["seed"], w["count"], w["scale"])]
        return document
    total = sum(int(np.prod(shape)) for _, shape in case["tensors"])
    stream = uniform(case["weights"]["seed"], total, case["weights"]["scale"])
    at = 0
    for key, shape in case["tensors"]:
        count = int(np.prod(shape))
        document["state_dict"][key] = stream[at:at + count].reshape(shape).astype(float).tolist()
        at += count
    return document


def test_input():
    return uniform(INPUT["seed"], INPUT["length"], INPUT["scale"])


def run(case, document, x):
    if case["kind"] == "vantor":
        return forward.vantor_lstm(document, x, KNOB)
    if document["architecture"] == "WaveNet":
        return forward.wavenet(document, x)
    return forward.nam_lstm(document, x)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--files", help="folder for the model files")
    parser.add_argument("--reference", help="folder for the manifest and reference outputs")
    arguments = parser.parse_args()
    if not arguments.files and not arguments.reference:
        parser.error("give --files, --reference or both")

    x = test_input().astype(np.float64)
    manifest = {"input": INPUT, "knob": KNOB, "models": []}
    for case in CASES:
        document = build_document(case)
        if arguments.files:
            os.makedirs(arguments.files, exist_ok=True)
            suffix = ".nam" if case["kind"] == "nam" else ".json"
            with open(os.path.join(arguments.files, case["name"] + suffix), "w") as out:
                json.dump(document, out)
        if arguments.reference:
            os.makedirs(arguments.reference, exist_ok=True)
            y = run(case, document, x).astype("<f4")
            y.tofile(os.path.join(arguments.reference, case["name"] + ".f32"))
            entry = dict(case, reference=case["name"] + ".f32")
            manifest["models"].append(entry)
            print("%-24s rms %.4g peak %.4g" % (case["name"], float(np.sqrt(np.mean(y * y))), float(np.max(np.abs(y)))))
    if arguments.reference:
        with open(os.path.join(arguments.reference, "manifest.json"), "w") as out:
            json.dump(manifest, out, indent=1)
            out.write("\n")


if __name__ == "__main__":
    main()
