"""Control positions of the editor pages, shared by every image generator.

All numbers follow the editor's own layout code at the default size
1300 x 650 (the backgrounds are drawn at twice that).  Coordinates are
continuous: pixel i spans [i, i + 1], so a control with bounds (x, y, w, h)
has its centre at (x + w / 2, y + h / 2).  JUCE's setCentre() puts a w x h
component at (cx - w // 2, cy - h // 2), which is reproduced here.

Run this file to print the table.
"""
import math

W, H = 1300, 650
BG_SCALE = 2  # the page backgrounds are 2600 x 1300


def trunc(v):
    return int(math.trunc(v))


def centred(cx, cy, w, h):
    """Bounds of a w x h component after setCentre(cx, cy)."""
    return (cx - w // 2, cy - h // 2, w, h)


def centre_of(b):
    x, y, w, h = b
    return (x + w / 2.0, y + h / 2.0)


# ---------------------------------------------------------------- editor shell
C = W // 2
SHELL = {
    "logo": (trunc(W - 175 - 20), trunc(H - 87.5 - 10), 175, 87),
    "version": (trunc(W - 175 - 20), trunc(H - 87.5 + 30), 175, 87),
    "input_level": (10, 10, 90, trunc(H * 0.4)),
    "stereo": (10, 30 + trunc(H * 0.4), 80, 80),
    "output_level": (W - 100, 10, 90, trunc(H * 0.4)),
    "tab_pedals": (C - 128, 20, 44, 44),
    "tab_amp": (C - 64, 20, 44, 44),
    "tab_eq": (C, 20, 44, 44),
    "tab_cab": (C + 64, 20, 44, 44),
    "preset_panel": (C + 128, 20, 400, 44),
}

# ------------------------------------------------------------------- amp page
def _amp():
    p = min(1.0, max(0.0, trunc(trunc(H * 0.5) * 0.18) * 0.01))
    g = trunc(2 + 90 * p)
    x0 = trunc(W * 0.3165)
    y = trunc(H * 0.701)
    step = trunc(trunc(W * 0.85) * 0.0555)
    names = ["presence", "bass", "mid", "treble", "master", "preamp"]
    knobs = {}
    for i, n in enumerate(names):
        knobs[n] = centred(x0 + i * step, y, g, g)
    x5 = x0 + 5 * step
    lamp = centred(x5 + trunc(step * 1.9), y + trunc(H * 0.007),
                   g - trunc(W * 0.008), g - trunc(H * 0.027))
    xg = x5 + trunc(step * 2.91)
    knobs["gateThreshold"] = centred(xg, y, g, g)
    knobs["mixAssault"] = centred(xg + trunc(step * 1.09), y, g, g)
    power = (trunc(W * 0.12), trunc(H * 0.65), trunc(W * 0.085), trunc(H * 0.095))
    return {"knob_size": g, "knobs": knobs, "lamp": lamp, "power": power}


AMP = _amp()
AMP_LABELS = {
    "presence": "PRESENCE", "bass": "BASS", "mid": "MIDDLE", "treble": "TREBLE",
    "master": "MASTER", "preamp": "PRE-AMP", "gateThreshold": "GATE",
    "mixAssault": "ASSAULT",
}

# ---------------------------------------------------------------- pedals page
def _pedals():
    pw = trunc(W * 0.155)
    ph = trunc(H * 0.58)
    y = trunc(H * 0.2532)
    x0 = trunc(W * 0.135)
    gap = trunc(W * 0.115)
    howler = (x0, y, pw, ph)
    w2 = pw + trunc(W * 0.02)
    x2 = x0 + w2 + gap
    ts = (x2, y, w2, ph)
    x3 = x2 + trunc(W * 0.039) + gap + pw
    tw = (x3, y, pw, ph)
    return howler, ts, tw


HOWLER, TS808, TWEAKER = _pedals()


def _pedal_knob_size(h):
    p = min(1.0, max(0.0, trunc(h * 0.1) * 0.01))
    return trunc(6 + 138 * p), p


def _ts808_local():
    w, h = TS808[2], TS808[3]
    s, _ = _pedal_knob_size(h)
    cx, dx = w // 2, trunc(w * 0.254)
    f = trunc(h * 0.24)
    return {
        "knob_size": s,
        "knobs": {
            "overdriveTS808": centred(cx - dx, trunc(h * 0.13), s, s),
            "toneTS808": centred(cx + 2, trunc(h * 0.26), s, s),
            "gainTS808": centred(cx + dx, trunc(h * 0.13), s, s),
        },
        "footswitch": (cx - f // 2, trunc(h * 0.71), f, trunc(h * 0.2)),
    }


def _tweaker_local():
    w, h = TWEAKER[2], TWEAKER[3]
    s, _ = _pedal_knob_size(h)
    cx, dx = w // 2, trunc(w * 0.254)
    f = trunc(h * 0.2)
    return {
        "knob_size": s,
        "knobs": {
            "highMidTweaker": centred(cx - dx, trunc(h * 0.28), s, s),
            "lowTweaker": centred(cx - dx, trunc(h * 0.66), s, s),
            "levelTweaker": centred(cx + 2, trunc(h * 0.46), s, s),
            "highTweaker": centred(cx + dx, trunc(h * 0.28), s, s),
            "lowMidTweaker": centred(cx + dx, trunc(h * 0.66), s, s),
        },
        "footswitch": (cx - f // 2 + 15, trunc(h * 0.79), f, trunc(h * 0.19)),
    }


def _howler_local():
    w, h = HOWLER[2], HOWLER[3]
    _, p = _pedal_knob_size(h)
    f = trunc(h * 0.2)
    k = trunc(100 + 80 * p)
    mix = (w // 2 - k // 2, trunc(h * 0.49), k, k)
    # AttachedSlider with label: label strip 40 px on top, slider below with
    # a 25 px text box under the rotary area.
    sx, sy, sw, sh = mix[0], mix[1] + 40, k, max(0, k - 80)
    rot_h = sh - 25
    r = min(sw // 2, rot_h // 2) - 4
    return {
        "footswitch": (w // 2 - f // 2 + 15, trunc(h * 0.79), f, trunc(h * 0.19)),
        "mix": mix,
        "mix_label": (mix[0], mix[1], k, 40),
        "mix_rotary_centre": (sx + sw / 2.0, sy + rot_h / 2.0),
        "mix_rotary_radius": r,
        "mix_textbox": (sx + (sw - 75) / 2.0, sy + rot_h, 75, 25),
    }


TS808_LOCAL = _ts808_local()
TWEAKER_LOCAL = _tweaker_local()
HOWLER_LOCAL = _howler_local()
TS808_LABELS = {"overdriveTS808": "OVERDRIVE", "toneTS808": "TONE", "gainTS808": "LEVEL"}
TWEAKER_LABELS = {"highMidTweaker": "HIGH-MID", "highTweaker": "HIGH",
                  "levelTweaker": "LEVEL", "lowTweaker": "LOW", "lowMidTweaker": "LOW-MID"}

# -------------------------------------------------------------------- EQ page
def _eq():
    c = trunc(W * 0.72)
    unit = (W // 2 - c // 2, trunc(H * 0.275), c, trunc(H * 0.46))
    w, h = unit[2], unit[3]
    d = trunc(w * 0.068)
    y = trunc(h * 0.48)
    power = (2 * d, y - trunc(w * 0.055), trunc(h * 0.19), trunc(h * 0.3))
    sw, sh = trunc(w * 0.058), trunc(h * 0.85)
    sliders = [centred(trunc(w * 0.3) + k * d, y, sw, sh) for k in range(9)]
    # inside a slider: text box 25 px on top, strip inset 8 px each side,
    # label below the knob area
    s = min(sh, trunc(sh * 0.88))
    inner = {"knob": (0, 0, sw, s), "strip": (8, 25, sw - 16, s - 25),
             "label": (0, s, sw, sh - s), "textbox": (0, 0, sw, 25)}
    return {"unit": unit, "power": power, "sliders": sliders, "inner": inner}


EQ = _eq()
EQ_BANDS = ["60 Hz", "120 Hz", "250 Hz", "500 Hz", "1 kHz", "2 kHz", "4 kHz",
            "8 kHz", "16 kHz"]

# --------------------------------------------------------------- cabinet page
def _cab():
    c, e = trunc(W * 0.1), trunc(W * 0.3)
    y, h = trunc(H * 0.25), trunc(H * 0.58)
    left = (c, y, e, h)
    right = (W - c - e, y, e, h)
    a = trunc(h * 0.1)
    w = e
    lctl = {"menu": (38, a, 170, 32), "prev": (0, a, 30, 32), "next": (216, a, 30, 32),
            "level": (0, a + 42, 64, 98), "polarity": (10, a + 150, 44, 44),
            "onoff": (10, a + 204, 44, 44)}
    rctl = {"menu": (w - 208, a, 170, 32), "prev": (w - 246, a, 30, 32),
            "next": (w - 30, a, 30, 32), "level": (w - 64, a + 42, 64, 98),
            "polarity": (w - 54, a + 150, 44, 44), "onoff": (w - 54, a + 204, 44, 44)}

    def glob(panel, ctl):
        return {k: (panel[0] + v[0], panel[1] + v[1], v[2], v[3]) for k, v in ctl.items()}
    return {"left": left, "right": right, "left_ctl": glob(left, lctl),
            "right_ctl": glob(right, rctl)}


CAB = _cab()


def page_knob_centres_bg():
    """Amp knob centres on the 2600 x 1300 background."""
    return {n: tuple(v * BG_SCALE for v in centre_of(b)) for n, b in AMP["knobs"].items()}


if __name__ == "__main__":
    print("shell", SHELL)
    print("amp knob size", AMP["knob_size"])
    for n, b in AMP["knobs"].items():
        print("  amp", n, b, "centre", centre_of(b))
    print("  lamp", AMP["lamp"], centre_of(AMP["lamp"]), " power", AMP["power"])
    for name, ped, loc in (("howler", HOWLER, HOWLER_LOCAL), ("ts808", TS808, TS808_LOCAL),
                           ("tweaker", TWEAKER, TWEAKER_LOCAL)):
        print(name, ped)
        for k, v in loc.items():
            print("   ", k, v)
    print("eq", EQ)
    print("cab", CAB)
