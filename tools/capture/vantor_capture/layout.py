"""The capture signal's layout: which segment starts where.

The layout is computed from the signal's total length alone and written as
JSON beside the signal, so `check` (and later `train`) read the segments from
the file the player actually played, not from this program's current version.
"""
import json

SAMPLE_RATE_HZ = 48000
FULL_LENGTH_S = 180.0
# Below this the sweeps, noise and guitar have no room left.
SHORTEST_LENGTH_S = 16.0

BLIP_LENGTH_SAMPLES = 1024
BLIPS_PER_GROUP = 4
# Further apart than the largest latency searched, so each blip's search
# window holds no other blip.
BLIP_SPACING_S = 0.4
BLIP_GROUP_S = BLIPS_PER_GROUP * BLIP_SPACING_S

LEAD_IN_S = 0.5
SETTLE_S = 1.0
BURST_S = 0.5
RING_OUT_S = 1.5
LEAD_OUT_S = 0.5
SWEEP_GAP_S = 0.3
NOISE_GAP_S = 0.2
SWEEP_PEAKS_DBFS = (-30.0, -18.0, -6.0)
NOISE_RMS_DBFS = (-38.0, -26.0, -16.0)
BURST_RMS_DBFS = -16.0
GUITAR_PARTS = 4

FIXED_S = LEAD_IN_S + 2 * BLIP_GROUP_S + SETTLE_S + BURST_S + RING_OUT_S + LEAD_OUT_S

LAYOUT_FORMAT = "vantor-capture-signal"
LAYOUT_VERSION = 1


def _clamp(value, low, high):
    return max(low, min(high, value))


def segment_lengths(total_s):
    """(name, seconds) in playing order; they add up to total_s."""
    rest = total_s - FIXED_S
    validation = _clamp(rest * 0.047, 2.0, 8.0)
    sweep = _clamp(rest * 0.0174, 0.25, 3.0)
    noise = _clamp(rest * 0.0174, 0.25, 3.0)
    sweeps = len(SWEEP_PEAKS_DBFS) * (sweep + SWEEP_GAP_S)
    noises = len(NOISE_RMS_DBFS) * (noise + NOISE_GAP_S)
    guitar = rest - 2 * validation - sweeps - noises
    return [
        ("lead-in", LEAD_IN_S),
        ("blips-start", BLIP_GROUP_S),
        ("settle", SETTLE_S),
        ("validation-start", validation),
        ("sweeps", sweeps),
        ("noise", noises),
        ("guitar", guitar),
        ("burst", BURST_S),
        ("ring-out", RING_OUT_S),
        ("validation-end", validation),
        ("blips-end", BLIP_GROUP_S),
        ("lead-out", LEAD_OUT_S),
    ]


class Layout:
    def __init__(self, sample_rate, segments, blips=None):
        self.sample_rate = sample_rate
        self.segments = segments  # name -> (start, length) in samples
        self.order = list(segments)
        spacing = int(round(BLIP_SPACING_S * sample_rate))
        # group ("start", "end") -> first sample of each blip
        self.blips = blips or {group: [self.start("blips-" + group) + i * spacing for i in range(BLIPS_PER_GROUP)]
                               for group in ("start", "end")}

    @property
    def length(self):
        last = self.segments[self.order[-1]]
        return last[0] + last[1]

    def start(self, name):
        return self.segments[name][0]

    def end(self, name):
        start, length = self.segments[name]
        return start + length

    def span(self, name):
        start, length = self.segments[name]
        return slice(start, start + length)

    def blip_starts(self, group):
        return list(self.blips[group])

    def to_json(self):
        return {
            "format": LAYOUT_FORMAT,
            "version": LAYOUT_VERSION,
            "sample_rate": self.sample_rate,
            "length": self.length,
            "blip_length": BLIP_LENGTH_SAMPLES,
            "blips": {"start": self.blip_starts("start"), "end": self.blip_starts("end")},
            "segments": [{"name": n, "start": self.segments[n][0], "length": self.segments[n][1]}
                         for n in self.order],
        }


def build(total_s=FULL_LENGTH_S, sample_rate=SAMPLE_RATE_HZ):
    if total_s < SHORTEST_LENGTH_S:
        raise ValueError("the signal needs at least %.0f s" % SHORTEST_LENGTH_S)
    segments = {}
    at_s = 0.0
    at = 0
    for name, seconds in segment_lengths(total_s):
        # Boundaries are rounded from the running time, so rounding never adds up.
        end = int(round((at_s + seconds) * sample_rate))
        segments[name] = (at, end - at)
        at, at_s = end, at_s + seconds
    return Layout(sample_rate, segments)


def save(layout, path):
    with open(path, "w") as f:
        json.dump(layout.to_json(), f, indent=1)
        f.write("\n")


def load(path):
    with open(path) as f:
        doc = json.load(f)
    if doc.get("format") != LAYOUT_FORMAT:
        raise ValueError("%s is not a capture signal layout" % path)
    if int(doc.get("blip_length", -1)) != BLIP_LENGTH_SAMPLES:
        raise ValueError("%s: blips of another length than this program finds" % path)
    segments = {s["name"]: (int(s["start"]), int(s["length"])) for s in doc["segments"]}
    blips = {group: [int(p) for p in doc["blips"][group]] for group in ("start", "end")}
    return Layout(int(doc["sample_rate"]), segments, blips)


def path_beside(signal_path):
    """capture-signal.wav -> capture-signal.json"""
    stem = signal_path[:-4] if signal_path.lower().endswith(".wav") else signal_path
    return stem + ".json"
