"""Knob filmstrips: 120 frames side by side, pointer sweeping clockwise from
1.2 pi (about seven o'clock, frame 0) to 2.8 pi (about five o'clock,
frame 119), angles measured clockwise from twelve o'clock.

Each frame is a height field built in polar coordinates around the knob
centre with the knob's own angle offset, then lit by a fixed key light, so
highlights and the drop shadow stay put while the knob turns, as on a real
panel.  The background around the knob is transparent apart from its shadow.

Usage: knobs.py [amp|ts808|round] ...  (no argument: all three)
"""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(__file__))
import shade as S
from shade import F32

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "resources", "images")
FRAMES = 120
A0, A1 = 1.2 * math.pi, 2.8 * math.pi


def frame_angle(k):
    return A0 + (A1 - A0) * k / (FRAMES - 1)


def polar(g, cx, cy, a):
    du, dv = g.U - cx, g.V - cy
    r = np.hypot(du, dv)
    th = np.arctan2(du, -dv)  # clockwise from twelve o'clock
    return r, np.mod(th - a + math.pi, 2 * math.pi) - math.pi


TH_LIGHT = math.atan2(-150.0, 190.0)


def sheen(th, a, power=6.0):
    """Anisotropic highlight of concentric machining: a bright radial band
    towards the light and its opposite, fixed while the knob turns."""
    c = np.cos(th + a - TH_LIGHT)
    return (0.55 + 1.1 * np.abs(c) ** power).astype(F32)


def ang_line(th, r, r0, r1, half_w):
    """Distance field of a radial line at angle 0 from r0 to r1."""
    x = r * np.sin(th)
    y = r * np.cos(th)
    yy = np.clip(y, r0, r1)
    return np.hypot(x, y - yy) - half_w


def _finish(g, h, alb, metal, shine, gloss, obj, lights, shadow_alpha=0.75, emissive=None):
    rgb = S.shade(g, h, alb, lights, metal=metal, shine=shine, gloss=gloss,
                  ambient=0.25, emissive=emissive)
    # shadow on the (transparent) panel below the knob
    vis = np.ones_like(h)
    for L in lights:
        if L.shadow:
            ld = L.pos / np.linalg.norm(L.pos)
            vis = np.minimum(vis, S.cast_shadow(g, h, ld, L.soft, steps=36))
    contact = S.blur(obj, 2.2 / g.pix)
    sh_a = np.clip((1 - vis) * shadow_alpha + contact * 0.35, 0, 0.9)
    alpha = obj + (1 - obj) * sh_a
    col = rgb * obj[..., None] / np.maximum(alpha, 1e-4)[..., None]
    return g.down(col), g.down(alpha)


# ------------------------------------------------------------------ amp knob
def amp_frame(g, a, cx, cy):
    """Black fluted knob with a machined aluminium cap (amp control panel)."""
    r, th = polar(g, cx, cy, a)
    R = 46.0
    flutes = 28
    edge = R - 1.3 * (0.5 + 0.5 * np.cos(flutes * th))
    sd = r - edge
    obj = g.cov(sd)
    h = S.bevel(sd, 7.0, 24.0, "round") + 1.0 * obj
    # top face: very slightly domed
    h += obj * 2.0 * np.clip(1 - (r / R) ** 2, 0, 1)
    # cap recess + cap
    rc = 30.0
    cap_sd = r - rc
    cap = g.cov(cap_sd)
    groove = np.exp(-((r - rc - 1.0) / 1.1) ** 2)
    h -= 2.2 * groove * obj
    h += cap * (1.2 + 0.6 * np.clip(1 - (r / rc) ** 2, 0, 1))
    rings = np.sin(r * 7.3) * 0.5 + np.sin(r * 2.1 + 1.0) * 0.3
    h += cap * rings * 0.02
    # engraved pointer on the cap and white paint on the fluted skirt
    cap_line = g.cov(ang_line(th, r, 6.0, rc - 3.0, 1.7))
    h -= cap_line * cap * 0.9
    body_line = g.cov(ang_line(th, r, rc + 3.5, R - 4.0, 2.0))
    alb = g.full(S.lin((10, 10, 11)))
    cap_col = S.lin((196, 194, 188)) * ((1 + 0.05 * rings) * sheen(th, a))[..., None]
    alb = S.lerp(alb, cap_col, cap)
    alb = S.lerp(alb, S.lin((30, 28, 26)), cap_line * cap)
    alb = S.lerp(alb, S.lin((236, 232, 220)), body_line * (1 - cap))
    metal = cap * (1 - cap_line)
    shine = 0.45 + 0.4 * cap - 0.3 * body_line
    gloss = 45 - 25 * cap
    return h, alb, metal.astype(F32), shine.astype(F32), gloss.astype(F32), obj


# ---------------------------------------------------------- overdrive knob
def ts_frame(g, a, cx, cy):
    """Black knurled knob with a flared skirt and a white indicator line."""
    r, th = polar(g, cx, cy, a)
    Rs = 50.0   # skirt
    Rk = 37.0   # knurled cap
    skirt_sd = r - Rs
    obj = g.cov(skirt_sd)
    h = S.bevel(skirt_sd, 10.0, 8.0, "smooth")
    knurl = 0.5 + 0.5 * np.cos(40 * th)
    cap_sd = r - (Rk - 0.9 * knurl)
    cap = g.cov(cap_sd)
    h = np.maximum(h, S.bevel(cap_sd, 6.0, 26.0, "round") + 8.0 * cap)
    h += cap * 1.5 * np.clip(1 - (r / Rk) ** 2, 0, 1)
    line = g.cov(ang_line(th, r, 4.0, Rs - 3.0, 2.2))
    h -= line * 0.3
    alb = g.full(S.lin((14, 14, 15)))
    alb = S.lerp(alb, S.lin((8, 8, 9)), cap)
    alb = S.lerp(alb, S.lin((240, 240, 236)), line)
    shine = (0.5 - 0.3 * line).astype(F32)
    gloss = (70 - 30 * line).astype(F32)
    return h, alb, g.zeros(), shine, gloss, obj


# ------------------------------------------------------------ tweaker knob
def round_frame(g, a, cx, cy):
    """Knurled aluminium knob with a black indicator groove."""
    r, th = polar(g, cx, cy, a)
    R = 38.0
    knurl = 0.5 + 0.5 * np.cos(48 * th)
    sd = r - (R - 0.8 * knurl)
    obj = g.cov(sd)
    h = S.bevel(sd, 5.0, 22.0, "round") + obj
    face = g.cov(r - (R - 6.0))
    rings = np.sin(r * 9.0) * 0.6 + np.sin(r * 3.7) * 0.4
    h += face * rings * 0.015 + face * 0.8 * np.clip(1 - (r / R) ** 2, 0, 1)
    line = g.cov(ang_line(th, r, 9.0, R - 3.0, 1.9))
    h -= line * 1.2
    alb = g.full(S.lin((200, 202, 205)))
    alb = alb * ((1 + 0.06 * rings * face) * (1 + face * (sheen(th, a, 4.0) - 1)))[..., None]
    alb = S.lerp(alb, S.lin((40, 42, 46)), (1 - face) * 0.25)
    alb = S.lerp(alb, S.lin((12, 12, 12)), line)
    metal = (1 - line).astype(F32)
    shine = (0.8 - 0.4 * line).astype(F32)
    gloss = (22 - 5 * line).astype(F32)
    return h, alb, metal, shine, gloss, obj


STRIPS = {
    "amp": ("knob-jcm-spritesheet.png", 142, amp_frame),
    "ts808": ("knob-ts808-spritesheet.png", 142, ts_frame),
    "round": ("knob-round-spritesheet.png", 105, round_frame),
}


def render_strip(kind, ss=3):
    name, size, fn = STRIPS[kind]
    # knobs are modelled in a 142-unit frame whatever the pixel size
    g = S.Grid(size, size, 142, 142, ss=ss)
    lights = [S.Light((-150, -190, 330), power=2.4, soft=0.10),
              S.Light((260, -60, 200), color=(0.55, 0.62, 0.75), power=0.35, shadow=False)]
    sheet = np.zeros((size, size * FRAMES, 4), np.uint8)
    for k in range(FRAMES):
        h, alb, metal, shine, gloss, obj = fn(g, frame_angle(k), 71.0, 69.0)
        col, alpha = _finish(g, h, alb, metal, shine, gloss, obj, lights)
        rgb = S.srgb(col)
        a8 = np.clip(alpha * 255 + 0.5, 0, 255).astype(np.uint8)
        rgb[a8 == 0] = 0
        sheet[:, k * size:(k + 1) * size, :3] = rgb
        sheet[:, k * size:(k + 1) * size, 3] = a8
    from PIL import Image
    S.save_atomic(Image.fromarray(sheet, "RGBA"), os.path.join(OUT, name), optimize=True)


if __name__ == "__main__":
    kinds = sys.argv[1:] or list(STRIPS)
    for k in kinds:
        render_strip(k)
        print("knob strip", k, "done")
