"""EQ page pictures: the fader strips (active and greyed, 120 frames of
75 x 391, cap at the bottom in frame 0 and at the top in frame 119), the
unit's face "EqBackground.png" (1967 x 622) and the page background
"VantorEQDefault.jpg" (2600 x 1300: the unit mounted in a rack).

The face is modelled in the editor's units at the default size (936 x 299)
and stretched to its pixel size; its slots, dB scale and power switch plate
sit where the EQ page puts the nine sliders and the switch.
"""
import math
import os
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(__file__))
import layout as Lay
import materials as M
import shade as S
from shade import F32

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "resources", "images")
FRAMES = 120
# strip in the editor's units: 38 x 198, drawn 8 px in from the slider's sides
SW, SH = 38.0, 198.0
CAP_TOP, CAP_BOT = 17.0, 181.0  # cap centre travel inside the strip
CAP_HW, CAP_HH = 14.5, 9.0


def cap_y(k):
    return CAP_BOT + (CAP_TOP - CAP_BOT) * k / (FRAMES - 1)


def slider_frame(g, k, active):
    sc = S.Scene(g)
    cx = SW / 2
    slot = S.sd_box(g, cx, SH / 2, 2.6, SH / 2 - 6, 2.4)
    sl = g.cov(slot)
    # slot: a dark slit in the face; the area around stays transparent
    sc.put(sl, -2.0 * sl, (4, 4, 5), 0.0, 0.1, 5)
    y = cap_y(k)
    body = S.sd_box(g, cx, y, CAP_HW, CAP_HH, 3.0)
    bc = g.cov(body)
    # a fader cap: raised block with a concave grip across its middle
    dv = (g.V - y) / CAP_HH
    grip = 1.0 - 0.35 * np.exp(-(dv / 0.5) ** 2)
    hb = (S.bevel(body, 3.0, 9.0, "round") * grip + 1.0 * bc)
    ribs = 0.15 * np.abs(np.sin((g.V - y) * math.pi / 1.3)) * (np.abs(dv) > 0.45)
    hb = hb + ribs * bc
    line = g.cov(np.abs(g.V - y) - 0.75) * g.cov(np.abs(g.U - cx) - (CAP_HW - 2.5))
    if active:
        sc.put(bc, hb, (28, 28, 31), 0.0, 0.55, 45)
        sc.ink(line, (250, 250, 248), 0.3, 40)
        sc.emis = (line * 0.25)[..., None] * np.ones(3, F32)
    else:
        sc.put(bc, hb * 0.8, (92, 92, 94), 0.0, 0.06, 8)
        sc.ink(line, (130, 130, 132), 0.05, 8)
    lights = [S.Light((-40, y - 120, 140), power=2.0, soft=0.12),
              S.Light((90, y + 20, 80), color=(0.6, 0.7, 0.9), power=0.3, shadow=False)]
    rgb = sc.render(lights, ambient=0.3)
    vis = S.cast_shadow(g, sc.h, np.array([-40, -120, 140], F32), 0.15, steps=30)
    obj = np.maximum(bc, sl)
    contact = S.blur(bc, 1.5 / g.pix)
    sh = np.clip((1 - vis) * 0.7 + contact * 0.35, 0, 0.85) * (1 - obj)
    alpha = obj + sh
    col = rgb * obj[..., None] / np.maximum(alpha, 1e-4)[..., None]
    return g.down(col), g.down(alpha)


def sliders(which=(1, 0)):
    g = S.Grid(75, 391, SW, SH, ss=3)
    for active, name in ((1, "SliderEqActiveSpritesheet.png"), (0, "SliderEqInactiveSpritesheet.png")):
        if active not in which:
            continue
        sheet = np.zeros((391, 75 * FRAMES, 4), np.uint8)
        for k in range(FRAMES):
            col, a = slider_frame(g, k, active)
            rgb = S.srgb(col)
            a8 = np.clip(a * 255 + 0.5, 0, 255).astype(np.uint8)
            rgb[a8 == 0] = 0
            sheet[:, k * 75:(k + 1) * 75, :3] = rgb
            sheet[:, k * 75:(k + 1) * 75, 3] = a8
        S.save_atomic(Image.fromarray(sheet, "RGBA"), os.path.join(OUT, name), optimize=True)


# ------------------------------------------------------------------- face
UW, UH = Lay.EQ["unit"][2], Lay.EQ["unit"][3]
FONT_B = "NimbusSans-Bold.otf"
FONT_N = "NimbusSansNarrow-Bold.otf"


def slider_geometry():
    """Slot centres and the dB scale's y positions in the unit's units."""
    inner = Lay.EQ["inner"]["strip"]
    out = []
    for b in Lay.EQ["sliders"]:
        x = b[0] + inner[0] + inner[2] / 2.0
        y0 = b[1] + inner[1]
        out.append((x, y0))
    return out


def db_y(db, y0):
    k = (db + 15) / 30.0 * (FRAMES - 1)
    return y0 + cap_y(k)


def build_face(g, sc):
    ears = 26.0
    body = S.sd_box(g, UW / 2, UH / 2, UW / 2, UH / 2, 4)
    bc = g.cov(body)
    hb, ab = M.brushed(g, 301, base=(40, 40, 43), strength=0.14)
    sc.put(bc, S.bevel(body, 2.5, 3.0) + hb, ab, 0.85, 0.55, 26)
    # rack ears: oval mounting slots with screws
    for ex in (ears / 2, UW - ears / 2):
        for ey in (UH * 0.17, UH * 0.83):
            slot = S.sd_box(g, ex, ey, 8.5, 4.2, 4.2)
            sc.put(g.cov(slot), -3.0, (2, 2, 2), 0.0, 0.0, 5)
            hh, cc, sl = M.screw(g, ex + (2 if ex < UW / 2 else -2), ey, 6.0, 0.7 + ey * 0.01)
            sc.put(cc, 1.0 + hh, (170, 170, 174), 1.0, 0.85, 35)
    # handles
    for hx in (ears + 16, UW - ears - 16):
        hsd = S.sd_box(g, hx, UH / 2, 6.0, UH * 0.36, 6.0)
        across = np.clip(1 - ((g.U - hx) / 6.0) ** 2, 0, 1)
        sc.put(g.cov(hsd), 3 + 9 * np.sqrt(across), (196, 196, 200), 1.0, 0.95, 60)
        for hy in (UH / 2 - UH * 0.36 + 6, UH / 2 + UH * 0.36 - 6):
            c = S.sd_circle(g, hx, hy, 8.5)
            sc.put(g.cov(c), 2 + S.bevel(c, 2, 2), (150, 150, 154), 1.0, 0.8, 30)
    ink = g.zeros()
    geo = slider_geometry()
    xs = [x for x, _ in geo]
    y0 = geo[0][1]
    bay_x0, bay_x1 = xs[0] - 38, xs[-1] + 38
    # fader bay: a recessed darker field behind the sliders
    bay = S.sd_box(g, (bay_x0 + bay_x1) / 2, UH / 2 + 2, (bay_x1 - bay_x0) / 2, UH / 2 - 10, 5)
    sc.put(g.cov(bay), -0.8 + 0.0 * bay, (13, 13, 15), 0.0, 0.12, 12)
    sc.put(g.cov(np.abs(bay) - 0.6), None, (90, 90, 96), 0.9, 0.6, 30)
    # dB scale: ticks across the bay at every 5 dB, numbers on both sides
    for db in (15, 10, 5, 0, -5, -10, -15):
        yy = db_y(db, y0)
        major = db in (15, 0, -15)
        for x in xs:
            for sgn in (-1, 1):
                xa, xb = x + sgn * 6.5, x + sgn * (13.5 if major else 10.0)
                ink = np.maximum(ink, g.cov(S.sd_segment(g, xa, yy, xb, yy, 0.55 if major else 0.4)))
        lab = ("+%d" % db) if db > 0 else str(db)
        for xx, anc in ((bay_x0 + 14, "rm"), (bay_x1 - 14, "lm")):
            ink = np.maximum(ink, S.text_mask(g, lab, FONT_N, 8.0, xx, yy, anc))
    # legends left of the bay
    px, py, pw, ph = Lay.EQ["power"]
    plate = S.sd_box(g, px + pw / 2, py + ph / 2, pw / 2 + 5, ph / 2 + 5, 5)
    sc.put(g.cov(plate), 0.4, (22, 22, 24), 0.2, 0.4, 30)
    ink = np.maximum(ink, S.text_mask(g, "POWER", FONT_N, 9.0, px + pw / 2, py - 14, "mm", 1.0))
    ink = np.maximum(ink, S.text_mask(g, "VANTOR", FONT_B, 17, px + pw / 2, 42, "mm", 3.0))
    red = S.text_mask(g, "GE-9", FONT_B, 12, px + pw / 2, 228, "mm", 1.5)
    ink = np.maximum(ink, S.text_mask(g, "GRAPHIC EQUALIZER", FONT_N, 7.0, px + pw / 2, 246, "mm", 0.9))
    # right of the bay
    rx = (bay_x1 + UW - ears - 32) / 2
    ink = np.maximum(ink, S.text_mask(g, "NINE", FONT_N, 9.0, rx, 120, "mm", 1.5))
    ink = np.maximum(ink, S.text_mask(g, "BAND", FONT_N, 9.0, rx, 134, "mm", 1.5))
    ink = np.maximum(ink, S.text_mask(g, "±15 dB", FONT_N, 9.0, rx, 160, "mm", 0.6))
    sc.ink(ink * bc, (214, 214, 210), 0.15, 20)
    sc.ink(red * bc, (200, 40, 30), 0.15, 20)
    return bc


def face():
    g = S.Grid(1967, 622, UW, UH, ss=2)
    sc = S.Scene(g)
    bc = build_face(g, sc)
    lights = [S.Light((200, -700, 380), color=(1.0, 0.95, 0.88), power=2.4, soft=0.08),
              S.Light((1100, 200, 300), color=(0.6, 0.7, 0.95), power=0.3, shadow=False)]
    def panel(px, py):
        d = px + 1.4 * py - 0.42 * UW
        return (0.35 * S.smoothstep(-160, -50, d) * (1 - S.smoothstep(30, 150, d))).astype(F32)
    rgb = sc.render(lights, ambient=0.25, softbox=(400.0, panel))
    S.save_rgba(os.path.join(OUT, "EqBackground.png"), g.down(rgb), g.down(bc))


# ------------------------------------------------------------- background
def background():
    g = S.Grid(2600, 1300, 1300, 650, ss=1)
    sc = S.Scene(g, alb=(12, 12, 13))
    ux, uy, uw, uh = Lay.EQ["unit"]
    # rack case sides in tolex
    ht, at = M.tolex(g, 401, base=(12, 12, 13))
    sc.put(np.ones_like(ht), ht, at, 0.0, 0.12, 10)
    inner_x0, inner_x1 = ux - 40, ux + uw + 40
    inside = g.cov(S.sd_box(g, 650, 325, (inner_x1 - inner_x0) / 2, 400, 2))
    sc.put(inside, -20 + 0 * inside, (6, 6, 7), 0.0, 0.1, 10)
    # rails with square cage-nut holes every 1U
    U1 = 22.25
    for rx0, rx1 in ((inner_x0, ux + 4), (ux + uw - 4, inner_x1)):
        rail = S.sd_box(g, (rx0 + rx1) / 2, 325, (rx1 - rx0) / 2, 400, 0.5)
        rc = g.cov(rail)
        hr, ar = M.brushed(g, 402, base=(150, 152, 156), direction="y")
        sc.put(rc, -6 + hr, ar, 1.0, 0.7, 30)
        rx = rx0 + 14
        for i in range(-2, 34):
            for off in (-6.35, 0.0, 6.35):
                hy = uy + i * U1 / 1.0 + U1 / 2 + off
                hole = S.sd_box(g, rx, hy, 2.4, 2.4, 0.3)
                sc.put(g.cov(hole), -12.0, (3, 3, 3), 0.0, 0.0, 5)
    # other gear in the rack: a vented panel above, a blank and a tuner below
    def panel(y0, y1, seed, base=(34, 34, 37)):
        p = S.sd_box(g, 650, (y0 + y1) / 2, uw / 2, (y1 - y0) / 2 - 0.5, 3)
        pc = g.cov(p)
        hp, ap = M.brushed(g, seed, base=base, strength=0.12)
        sc.put(pc, -4 + S.bevel(p, 2, 2.5) + hp, ap, 0.85, 0.5, 26)
        for ex in (ux + 13, ux + uw - 13):
            for ey in (y0 + 10, y1 - 10):
                if y1 - y0 > 30:
                    hh, cc, sl = M.screw(g, ex, ey, 5.5, 0.3 + ey * 0.02)
                    sc.put(cc, -3 + hh, (150, 150, 154), 1.0, 0.85, 35)
        return pc
    top = panel(uy - 4 * U1 - 6, uy - 6, 403)
    for i in range(24):
        vx = ux + 120 + i * 29
        v = S.sd_box(g, vx, uy - 2 * U1 - 6, 4.5, U1 * 1.2, 4.5)
        sc.put(g.cov(v) * top, -9.0, (2, 2, 2), 0.0, 0.0, 5)
    panel(uy + uh + 6, uy + uh + 6 + 2 * U1, 404, base=(30, 30, 33))
    # a small display window on the lower unit
    disp = S.sd_box(g, 650, uy + uh + 6 + U1, 90, 12, 2)
    sc.put(g.cov(disp), -4.6, (4, 6, 5), 0.0, 1.0, 120)
    seg = S.text_mask(g, "A  440.0", "NimbusMonoPS-Bold.otf", 15, 650, uy + uh + 6 + U1, "mm", 2.0)
    sc.emis = (seg * 0.9)[..., None] * np.asarray((1.0, 0.25, 0.12), F32)
    panel(uy + uh + 8 + 2 * U1, uy + uh + 8 + 5 * U1, 405)
    lights = [S.Light((420, -500, 600), color=(1.0, 0.92, 0.82), power=1.3, soft=0.06),
              S.Light((1300, 300, 500), color=(0.6, 0.7, 0.95), power=0.25, shadow=False)]
    rgb = sc.render(lights, ambient=0.12, shadow_steps=40)
    pool = np.exp(-(((g.U - 650) / 650) ** 2 + ((g.V - 330) / 380) ** 2))
    rgb *= (0.3 + 0.7 * pool)[..., None]
    # the EQ unit's shadow on the rack behind it
    sh = g.cov(S.sd_box(g, ux + uw / 2 + 4, uy + uh / 2 + 6, uw / 2, uh / 2, 4))
    rgb *= (1 - 0.6 * S.blur(sh, 6 / g.pix))[..., None]
    rgb += S.grain(rgb.shape, 6, 0.003)
    S.save_jpg(os.path.join(OUT, "VantorEQDefault.jpg"), rgb, 90)


if __name__ == "__main__":
    what = sys.argv[1:] or ["face", "bg", "sliders"]
    if "face" in what:
        face()
    if "bg" in what:
        background()
    if "sliders" in what:
        sliders()
    if "inactive" in what:
        sliders((0,))
