"""Amp page background "VantorDefault.jpg" (2600 x 1300).

An amplifier head in black tolex standing on a cabinet in front of a dim
brick wall.  Its brushed-steel control panel carries the printed names,
scales, the lamp bezel and the power switch plate exactly where the amp
page places its knobs, lamp and switch (see layout.py).  Modelled in the
editor's 1300 x 650 units and rendered at twice that.
"""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(__file__))
import layout as Lay
import materials as M
import shade as S
from shade import F32

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "resources", "images")

HEAD = (118, 146, 1182, 528)      # x0, y0, x1, y1 of the head
PANEL = (142, 393, 1158, 514)     # control panel
GRILLE = (144, 170, 1156, 382)
CAB_TOP = 536
LABEL_FONT = "NimbusSansNarrow-Bold.otf"
NUM_FONT = "NimbusSans-Bold.otf"
INK = (8, 8, 9)


def box_sd(g, r, rad):
    x0, y0, x1, y1 = r
    return S.sd_box(g, (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2, rad)


def build(g):
    sc = S.Scene(g, alb=(60, 40, 32))
    # ---------------------------------------------------------------- wall
    hb, ab = M.bricks(g, 101, bw=58, bh=19.5, base=(74, 38, 26))
    dirt = S.value_noise((g.H, g.W), 80 / g.pix, 103, octaves=3)
    ab *= (0.75 + 0.25 * dirt)[..., None] * 0.6
    sc.put(np.ones_like(hb), hb, ab, 0.0, 0.12, 8.0)
    # --------------------------------------------------------- cabinet below
    cab = g.cov(S.sd_box(g, 650, CAB_TOP + 200, 575, 200, 6))
    ht, at = M.tolex(g, 111, base=(17, 17, 19))
    sc.put(cab, 40 + S.bevel(S.sd_box(g, 650, CAB_TOP + 200, 575, 200, 6), 8, 6) + ht, at, 0.0, 0.35, 16)
    # cabinet grille starting a little below its top edge
    gsd = S.sd_box(g, 650, CAB_TOP + 240, 545, 200, 4)
    hg, ag = M.grille_cloth(g, 112, dark=(22, 21, 20), light=(92, 86, 74), period=1.5, fleck=0.3)
    gcov = g.cov(gsd)
    sc.put(gcov, 41 + hg, ag, 0.0, 0.05, 6)
    pip = np.abs(gsd + 1.5) - 1.6
    sc.put(g.cov(pip), 41 + 2.2 * np.sqrt(np.clip(1 - ((gsd + 1.5) / 1.6) ** 2, 0, 1)), (196, 188, 168), 0.0, 0.4, 30)
    for cx in (75 + 14, 1225 - 14):
        c = g.cov(S.sd_box(g, cx, CAB_TOP + 14, 16, 16, 4))
        sc.put(c, 46 + 2 * c, (170, 170, 172), 1.0, 0.8, 30)
    # ----------------------------------------------------------------- head
    hx0, hy0, hx1, hy1 = HEAD
    hsd = box_sd(g, HEAD, 10)
    head = g.cov(hsd)
    ht, at = M.tolex(g, 121, base=(16, 16, 18))
    sc.put(head, 60 + S.bevel(hsd, 10, 10) + ht, at, 0.0, 0.38, 18)
    # handle strap on top
    strap_sd = S.sd_box(g, 650, hy0 - 6, 95, 11, 6)
    strap = g.cov(strap_sd)
    hs, as_ = M.tolex(g, 122, base=(12, 11, 11), grain=0.6, amp=0.2)
    sc.put(strap, 64 + S.bevel(strap_sd, 6, 6) + hs, as_, 0.0, 0.45, 25)
    for cx in (650 - 104, 650 + 104):
        csd = S.sd_box(g, cx, hy0 - 4, 14, 10, 4)
        c = g.cov(csd)
        sc.put(c, 66 + S.bevel(csd, 4, 5), (190, 190, 192), 1.0, 0.9, 40)
        for sx in (-7, 7):
            hh, cc, sl = M.screw(g, cx + sx, hy0 - 4, 2.6)
            sc.put(cc, 71 + hh, (160, 160, 160), 1.0, 0.8, 30)
    # corner protectors
    for (cx, cy, sx, sy) in ((hx0, hy0, 1, 1), (hx1, hy0, -1, 1), (hx0, hy1, 1, -1), (hx1, hy1, -1, -1)):
        csd = S.sd_box(g, cx + sx * 17, cy + sy * 17, 19, 19, 6)
        c = g.cov(csd) * head
        sc.put(c, 72 + S.bevel(csd, 6, 5), (176, 176, 180), 1.0, 0.9, 35)
        hh, cc, sl = M.screw(g, cx + sx * 19, cy + sy * 19, 3.0, 0.3)
        sc.put(cc * head, 76 + hh, (150, 150, 152), 1.0, 0.8, 30)
    # ---------------------------------------------------------------- grille
    gsd = box_sd(g, GRILLE, 6)
    hg, ag = M.grille_cloth(g, 131, dark=(22, 20, 18), light=(120, 108, 84), period=2.5, fleck=0.2)
    sc.put(g.cov(gsd), 62 + hg, ag, 0.0, 0.05, 6)
    pip = np.abs(gsd + 2) - 2.0
    pip_h = 62 + 2.8 * np.sqrt(np.clip(1 - ((gsd + 2) / 2.0) ** 2, 0, 1))
    sc.put(g.cov(pip), pip_h, (214, 206, 186), 0.0, 0.5, 40)
    # script badge
    badge = S.text_mask(g, "Vantor", "Z003-MediumItalic.otf", 118, 650, 274, "mm", 1.0)
    hb = M.raised_from_mask(g, badge, 4.0, 2.2)
    sc.put(np.clip(badge * 1.4, 0, 1), 62 + hb + 0.8, (226, 222, 212), 1.0, 0.9, 50)
    under = S.text_mask(g, "HIGH GAIN  ·  ONE HUNDRED WATT", LABEL_FONT, 9.5, 650, 346, "mm", 2.4)
    hu = M.raised_from_mask(g, under, 1.2, 0.8)
    sc.put(under, 62 + hu + 0.5, (200, 196, 186), 1.0, 0.8, 40)
    # ---------------------------------------------------------------- panel
    psd = box_sd(g, PANEL, 5)
    pcov = g.cov(psd)
    hp, ap = M.brushed(g, 141, base=(200, 201, 203))
    sc.put(pcov, 61 + S.bevel(psd, 1.6, 1.5) + hp, ap, 1.0, 0.6, 24)
    # recess shadow line between tolex and panel
    sc.put(g.cov(np.abs(psd - 1.2) - 0.7), 59.5, (8, 8, 8), 0.0, 0.1, 5)
    for cx in (PANEL[0] + 12, PANEL[2] - 12):
        for cy in (PANEL[1] + 12, PANEL[3] - 12):
            hh, cc, sl = M.screw(g, cx, cy, 3.6, 0.4 + cx * 0.01)
            sc.put(cc, 63 + hh, (150, 150, 150), 1.0, 0.8, 30)
    ink = g.zeros()
    red = g.zeros()
    # print rule lines
    ink = np.maximum(ink, g.cov(np.abs(g.V - (PANEL[1] + 8)) - 0.35) * ((g.U > PANEL[0] + 24) & (g.U < PANEL[2] - 24)))
    ink = np.maximum(ink, g.cov(np.abs(g.V - (PANEL[3] - 8)) - 0.35) * ((g.U > PANEL[0] + 24) & (g.U < PANEL[2] - 24)))
    # knob scales and names
    for name, b in Lay.AMP["knobs"].items():
        cx, cy = Lay.centre_of(b)
        for i in range(11):
            a = Lay_angle(i / 10.0)
            sa, ca = math.sin(a), -math.cos(a)
            r0, r1 = (20.5, 25.0) if i % 5 == 0 else (21.0, 23.6)
            ink = np.maximum(ink, g.cov(S.sd_segment(g, cx + sa * r0, cy + ca * r0, cx + sa * r1, cy + ca * r1,
                                                      0.55 if i % 5 == 0 else 0.4)))
            ink = np.maximum(ink, S.text_mask(g, str(i), NUM_FONT, 5.0, cx + sa * 27.6, cy + ca * 27.6, "mm"))
        ink = np.maximum(ink, S.text_mask(g, Lay.AMP_LABELS[name], LABEL_FONT, 7.8, cx, PANEL[1] + 17.5, "mm", 0.7))
    # gate lamp bezel
    lx, ly = Lay.centre_of(Lay.AMP["lamp"])
    ring = S.sd_circle(g, lx, ly, 17.5)
    sc.put(g.cov(ring), 62 + S.bevel(ring, 3.5, 3.0), (200, 200, 204), 1.0, 0.9, 45)
    hole = S.sd_circle(g, lx, ly, 13.5)
    sc.put(g.cov(hole), 60.5, (10, 10, 10), 0.0, 0.2, 10)
    ink = np.maximum(ink, S.text_mask(g, "ACTIVE", LABEL_FONT, 7.8, lx, PANEL[1] + 17.5, "mm", 0.7))
    # input jacks between the power switch and the first knob
    for i, (jx, lab) in enumerate(((306, "HIGH"), (350, "LOW"))):
        jy = 458
        ang = 0.35 + i * 0.4
        hexd = _hex_sd(g, jx, jy, 8.6, ang)
        sc.put(g.cov(hexd), 63 + S.bevel(hexd, 1.6, 2.5), (190, 190, 194), 1.0, 0.9, 40)
        sl = S.sd_circle(g, jx, jy, 6.2)
        sc.put(g.cov(sl), 66 + S.bevel(sl, 1.2, 1.2), (210, 210, 214), 1.0, 0.9, 45)
        hl = S.sd_circle(g, jx, jy, 3.3)
        sc.put(g.cov(hl), 60, (6, 6, 6), 0.0, 0.1, 5)
        ink = np.maximum(ink, S.text_mask(g, lab, LABEL_FONT, 6.0, jx, jy + 17, "mm", 0.5))
    ink = np.maximum(ink, S.text_mask(g, "INPUT", LABEL_FONT, 7.8, 328, PANEL[1] + 17.5, "mm", 0.7))
    # power switch plate
    px, py, pw, ph = Lay.AMP["power"]
    plate = S.sd_box(g, px + pw / 2, py + ph / 2, pw / 2 + 3, ph / 2 + 3, 4)
    sc.put(g.cov(plate), 61.6 + S.bevel(plate, 1.0, 0.6), (28, 28, 30), 0.0, 0.5, 40)
    ink = np.maximum(ink, S.text_mask(g, "POWER", LABEL_FONT, 7.8, px + pw * 0.3, PANEL[1] + 17.5, "mm", 0.7))
    ink = np.maximum(ink, S.text_mask(g, "STANDBY", LABEL_FONT, 7.8, px + pw * 0.72, PANEL[1] + 17.5, "mm", 0.7))
    # model plate on the right of the panel
    ink = np.maximum(ink, S.text_mask(g, "VANTOR", "NimbusSans-Bold.otf", 15, 1075, 446, "mm", 3.2))
    red = np.maximum(red, S.text_mask(g, "LEAD  100", "NimbusSans-Bold.otf", 9.0, 1075, 467, "mm", 2.2))
    ink = np.maximum(ink, S.text_mask(g, "ALL VALVE  ·  TWO CHANNEL", LABEL_FONT, 5.6, 1075, 484, "mm", 0.8))
    sc.ink(np.clip(ink * 1.3, 0, 1) * pcov, INK, 0.08, 12)
    sc.ink(np.clip(red * 1.3, 0, 1) * pcov, (190, 20, 14), 0.1, 12)
    sc.near = np.clip(head + cab + strap, 0, 1)
    return sc


def _hex_sd(g, cx, cy, r, ang):
    du, dv = g.U - cx, g.V - cy
    d = None
    for k in range(6):
        a = ang + k * math.pi / 3
        t = du * math.cos(a) + dv * math.sin(a) - r * math.cos(math.pi / 6)
        d = t if d is None else np.maximum(d, t)
    return d


def Lay_angle(t):
    return 1.2 * math.pi + 1.6 * math.pi * t


def render(path=None, ss=1):
    g = S.Grid(2600 * ss // ss, 1300, 1300, 650, ss=ss)
    sc = build(g)
    lights = [
        S.Light((450, -700, 600), color=(1.0, 0.90, 0.78), power=1.6, soft=0.05),
        S.Light((1500, 100, 700), color=(0.60, 0.70, 0.95), power=0.25, shadow=False),
    ]
    def panel(px, py):
        # a tall soft light left of centre, mirrored by the metal parts
        d = px + 0.9 * py - 760
        band = S.smoothstep(-150, -40, d) * (1 - S.smoothstep(40, 170, d))
        return (0.55 * band).astype(F32)
    rgb = sc.render(lights, ambient=0.10, shadow_steps=48, softbox=(500.0, panel))
    rgb = S.depth_blur(rgb, 1 - sc.near, 2.2 / g.pix * g.dx)
    rgb = S.bloom(rgb, 6.0, 0.2)
    # spot pool on the wall and vignette
    pool = np.exp(-(((g.U - 650) / 640) ** 2 + ((g.V - 330) / 380) ** 2))
    vig = 0.14 + 0.86 * pool
    rgb *= vig[..., None]
    rgb += S.grain(rgb.shape, 5, 0.004)
    rgb = g.down(rgb)
    S.save_jpg(path or os.path.join(OUT, "VantorDefault.jpg"), rgb, 90)


if __name__ == "__main__":
    render()
