"""Cabinet page background "VantorCabinetDefault.jpg" (2600 x 1300).

A four-speaker cabinet in black tolex on a stage, in front of a dark velvet
curtain.  The cabinet stays between the two loader panels of the cabinet
page (their controls occupy x 130..376 and 924..1170 at 1300 x 650), whose
background is kept dark and calm so the white text of the controls reads.
"""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(__file__))
import materials as M
import shade as S
from shade import F32

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "resources", "images")
CAB = (402, 92, 898, 584)   # x0, y0, x1, y1
FLOOR_Y = 548


def build(g):
    sc = S.Scene(g)
    # velvet curtain: soft vertical folds
    warp = S.value_noise((g.H, g.W), 120 / g.pix, 901, octaves=2)
    ph = g.U / 52.0 * 2 * math.pi + 2.2 * warp + 1.2 * np.sin(g.U / 83.0) + 0.6 * np.sin(g.U / 29.0)
    folds = 0.5 + 0.5 * np.sin(ph)
    nap = S.value_noise((g.H, g.W), 1.0 / g.pix, 902, octaves=1)
    hc = (7 * folds ** 1.5 + 0.03 * nap).astype(F32)
    alb = S.lin((46, 9, 12)) * (0.55 + 0.45 * folds + 0.05 * nap)[..., None]
    sc.put(np.ones_like(hc), hc, alb, 0.0, 0.03, 4)
    # stage floor, seen at a shallow angle: boards converge to the far edge
    fl = g.cov(FLOOR_Y - g.V)
    depth = np.clip((g.V - FLOOR_Y) / (650 - FLOOR_Y), 0.02, 1)
    xw = (g.U - 650) / (0.25 + 0.75 * depth)
    scale = 0.25 + 0.75 * depth
    fr = (xw / 86.0) % 1.0
    dist = np.minimum(fr, 1 - fr) * 86.0 * scale  # screen distance to a seam
    seam = g.cov(dist - 0.45)
    grain = S.value_noise((g.H, g.W), 3 / g.pix, 903, octaves=2, aniso=(0.35, 5))
    bid = np.floor(xw / 86.0).astype(np.int64) % 64
    tone = np.random.default_rng(904).uniform(0.75, 1.15, 64).astype(F32)[bid]
    falb = S.lin((84, 54, 32)) * ((0.8 + 0.2 * grain) * tone * (1 - 0.75 * seam) * (0.45 + 0.55 * depth))[..., None]
    sc.put(fl, 20 + 0.05 * grain - 0.3 * seam, falb, 0.0, 0.12, 10)
    # the cabinet
    x0, y0, x1, y1 = CAB
    csd = S.sd_box(g, (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2, 10)
    cc = g.cov(csd)
    ht, at = M.tolex(g, 911, base=(11, 11, 12))
    sc.put(cc, 60 + S.bevel(csd, 10, 10) + ht, at, 0.0, 0.38, 18)
    for (cx, cy, sx, sy) in ((x0, y0, 1, 1), (x1, y0, -1, 1), (x0, y1, 1, -1), (x1, y1, -1, -1)):
        psd = S.sd_box(g, cx + sx * 17, cy + sy * 17, 19, 19, 6)
        c = g.cov(psd) * cc
        sc.put(c, 72 + S.bevel(psd, 6, 5), (176, 176, 180), 1.0, 0.9, 35)
        hh, c2, sl = M.screw(g, cx + sx * 19, cy + sy * 19, 3.0, 0.3)
        sc.put(c2 * cc, 76 + hh, (150, 150, 152), 1.0, 0.8, 30)
    # feet
    for fx in (x0 + 40, x1 - 40):
        f = S.sd_box(g, fx, y1 + 6, 20, 7, 3)
        sc.put(g.cov(f), 30 + S.bevel(f, 3, 5), (14, 14, 15), 0.0, 0.3, 20)
    # grille with four speakers behind the cloth
    gx0, gy0, gx1, gy1 = x0 + 26, y0 + 26, x1 - 26, y1 - 26
    gsd = S.sd_box(g, (gx0 + gx1) / 2, (gy0 + gy1) / 2, (gx1 - gx0) / 2, (gy1 - gy0) / 2, 5)
    gc = g.cov(gsd)
    hg, ag = M.grille_cloth(g, 912, dark=(26, 24, 21), light=(120, 110, 92), period=1.7, fleck=0.3)
    spk = g.zeros()
    for cx in ((gx0 * 3 + gx1) / 4 + 2, (gx0 + gx1 * 3) / 4 - 2):
        for cy in ((gy0 * 3 + gy1) / 4 + 2, (gy0 + gy1 * 3) / 4 - 2):
            r = np.hypot(g.U - cx, g.V - cy)
            cone = np.clip(1 - np.abs(r - 52) / 50, 0, 1) * (r < 104)
            spk = np.maximum(spk, 0.5 * cone * (r > 28) + 1.0 * (r < 28) * np.sqrt(np.clip(1 - (r / 28) ** 2, 0, 1)))
            rim = np.exp(-((r - 104) / 3.0) ** 2)
            spk = np.maximum(spk, 0.6 * rim)
    ag = ag * (1 - 0.3 * np.clip(spk, 0, 0.6) / 0.6)[..., None]
    sc.put(gc, 62 + hg + spk, ag, 0.0, 0.05, 6)
    pip = np.abs(gsd + 2) - 2.0
    sc.put(g.cov(pip), 62 + 2.8 * np.sqrt(np.clip(1 - ((gsd + 2) / 2.0) ** 2, 0, 1)), (214, 206, 186), 0.0, 0.5, 40)
    # badge
    badge = S.text_mask(g, "Vantor", "Z003-MediumItalic.otf", 58, gx0 + 90, gy0 + 44, "mm", 0.8)
    hb = M.raised_from_mask(g, badge, 3.0, 1.6)
    sc.put(np.clip(badge * 1.4, 0, 1), 62 + hb + 0.8, (226, 222, 212), 1.0, 0.9, 50)
    plate = S.text_mask(g, "4 x 12  ·  280 W  ·  16 Ω", "NimbusSansNarrow-Bold.otf", 8.0, gx1 - 70, gy1 - 16, "mm", 1.5)
    sc.put(plate, 62 + 0.8 * plate, (200, 196, 186), 1.0, 0.8, 40)
    return sc, cc


def render():
    g = S.Grid(2600, 1300, 1300, 650, ss=1)
    sc, cc = build(g)
    lights = [S.Light((560, -700, 650), color=(1.0, 0.9, 0.78), power=1.7, soft=0.05),
              S.Light((1400, 200, 600), color=(0.6, 0.7, 0.95), power=0.3, shadow=False)]
    rgb = sc.render(lights, ambient=0.10, shadow_steps=48)
    rgb = S.depth_blur(rgb, (1 - cc) * (g.V < FLOOR_Y), 2.0)
    rgb = S.bloom(rgb, 6.0, 0.2)
    pool = np.exp(-(((g.U - 650) / 560) ** 2 + ((g.V - 330) / 420) ** 2))
    rgb *= (0.16 + 0.84 * pool)[..., None]
    # the cabinet's shadow on the floor and its contact with the boards
    x0, y0, x1, y1 = CAB
    sh = g.cov(S.sd_box(g, (x0 + x1) / 2 + 30, y1 + 8, (x1 - x0) / 2 + 10, 16, 10))
    rgb *= (1 - 0.7 * S.blur(sh, 10 / g.pix) * (g.V > FLOOR_Y))[..., None]
    rgb += S.grain(rgb.shape, 9, 0.003)
    S.save_jpg(os.path.join(OUT, "VantorCabinetDefault.jpg"), rgb, 90)


if __name__ == "__main__":
    render()
