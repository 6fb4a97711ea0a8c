"""Pedal pictures seen from above, on a transparent background with their
own soft shadow, plus the pedals page background (a wooden stage floor with
the patch cables between the pedals).

- The Howler (distortion): black wrinkle finish, a red moon emblem and a
  dark window where the editor draws its "Mix" control.
- Faux-tin (overdrive): warm tin finish, three knob positions with printed
  names, the wide treadle footswitch.
- Tweaker (five-band EQ): metallic blue, five knob positions.

Every pedal is modelled in its own coordinates at the default editor size
(Howler 201 x 377, Faux-tin 227 x 377, Tweaker 201 x 377) and stretched to
its image size, so the printing sits under the knob and footswitch centres
of layout.py.  The "on" pictures differ from the "off" ones by the lit LED.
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
JACK_Y = 0.30  # jacks on the sides, as a fraction of the pedal height
FONT_B = "NimbusSans-Bold.otf"
FONT_N = "NimbusSansNarrow-Bold.otf"


def body_rect(w, h):
    return (13.0, 7.0, w - 13.0, h - 11.0)


def enclosure(g, sc, w, h, base, seed, finish="flake"):
    x0, y0, x1, y1 = body_rect(w, h)
    sd = S.sd_box(g, (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2, 12)
    cov = g.cov(sd)
    hb = S.bevel(sd, 9.0, 24.0, "round")
    if finish == "wrinkle":
        n = S.value_noise((g.H, g.W), 0.9 / g.pix, seed, octaves=2)
        tex = 0.10 * np.abs(n)
        alb = S.lin(base) * (1 + 0.25 * n)[..., None]
        shine, gloss, metal = 0.16, 12.0, 0.0
    elif finish == "tin":
        hb2, alb = M.brushed(g, seed, base=base, strength=0.09)
        ham = S.value_noise((g.H, g.W), 3.0 / g.pix, seed + 1, octaves=2)
        tex = hb2 + 0.08 * ham
        alb = alb * (1 + 0.05 * ham)[..., None]
        shine, gloss, metal = 0.6, 18.0, 0.75
    else:  # metallic flake paint under clear coat
        n = S.value_noise((g.H, g.W), 0.5 / g.pix, seed, octaves=1)
        tex = 0.01 * n
        alb = S.lin(base) * (1 + 0.18 * n)[..., None]
        shine, gloss, metal = 0.9, 70.0, 0.25
    sc.put(cov, hb + tex * cov, alb, metal, shine, gloss)
    # screws at the corners of the bottom plate show from above as small
    # heads at the rounded corners
    return cov, sd


def jacks(g, sc, w, h):
    y = h * JACK_Y
    x0, y0, x1, y1 = body_rect(w, h)
    out = g.zeros()
    for xe, sgn in ((x0, -1), (x1, 1)):
        nut = S.sd_box(g, xe + sgn * 4.0, y, 5.0, 9.0, 1.5)
        c = g.cov(nut)
        sc.put(c, 10 + S.bevel(nut, 1.5, 2.0), (190, 190, 196), 1.0, 0.9, 45)
        out = np.maximum(out, c)
    # DC socket on the top edge
    dc = S.sd_box(g, w / 2, y0 + 1.0, 8.0, 5.5, 1.5)
    c = g.cov(dc)
    sc.put(c, 8 + S.bevel(dc, 1.5, 2.0), (30, 30, 32), 0.0, 0.4, 30)
    return out


def led(g, sc, x, y, on, color=(1.0, 0.08, 0.04)):
    bez = S.sd_circle(g, x, y, 6.5)
    sc.put(g.cov(bez), 24 + S.bevel(bez, 1.5, 2.0), (200, 200, 206), 1.0, 0.9, 50)
    r = np.hypot(g.U - x, g.V - y)
    lens = S.sd_circle(g, x, y, 4.4)
    lc = g.cov(lens)
    col = np.asarray(color, F32)
    sc.put(lc, 25 + 3.0 * np.sqrt(np.clip(1 - (r / 4.4) ** 2, 0, 1)), col * (0.35 if on else 0.10), 0.0, 1.0, 140)
    glow = None
    if on:
        sc.emis = sc.emis + (lc * (1.2 + 3.0 * np.exp(-(r / 2.2) ** 2)))[..., None] * col
        glow = (np.exp(-(r / 9.0) ** 2) * 0.55).astype(F32)
    return glow


def finish_pedal(g, sc, obj, name, glow=None, glow_col=(1.0, 0.1, 0.05)):
    lights = [S.Light((-350, -700, 480), color=(1.0, 0.95, 0.88), power=2.8, soft=0.07),
              S.Light((400, 120, 260), color=(0.6, 0.7, 0.95), power=0.3, shadow=False)]
    def panel(px, py):
        # a diagonal soft strip light across the upper left of the pedal
        d = (px * 0.8 + py * 0.6) - (g.disp_w * 0.55 + g.disp_h * 0.18)
        return (0.9 * S.smoothstep(-60, -20, d) * (1 - S.smoothstep(10, 55, d))).astype(F32)
    rgb = sc.render(lights, ambient=0.22, softbox=(400.0, panel))
    c = np.array([g.x0 + g.disp_w / 2, g.y0 + g.disp_h / 2, 0], F32)
    vis = S.cast_shadow(g, sc.h, lights[0].pos - c, 0.22, steps=40)
    contact = S.blur(obj, 3.0 / g.pix)
    sh = np.clip((1 - vis) * 0.62 + contact * 0.45, 0, 0.85)
    # the picture ends at the pedal's bounds: let the shadow fade out before
    # the edge instead of being cut off there
    ex = np.minimum(np.minimum(g.U - g.x0, g.x0 + g.disp_w - g.U), np.minimum(g.V - g.y0, g.y0 + g.disp_h - g.V))
    sh = sh * S.smoothstep(0.0, 9.0, ex)
    alpha = obj + (1 - obj) * sh
    col = rgb * obj[..., None]
    if glow is not None:
        # light spilling from the LED onto the paint around it
        col = col + (glow * 0.5)[..., None] * np.asarray(glow_col, F32) * obj[..., None]
    col = col / np.maximum(alpha, 1e-4)[..., None]
    S.save_rgba(os.path.join(OUT, name), g.down(col), g.down(alpha))


def centre(b):
    return Lay.centre_of(b)


# ------------------------------------------------------------- Faux-tin
def ts808(on):
    w, h = Lay.TS808[2], Lay.TS808[3]
    g = S.Grid(589, 1000, w, h, ss=2)
    sc = S.Scene(g)
    obj, sd = enclosure(g, sc, w, h, (176, 168, 150), 501, "tin")
    obj = np.maximum(obj, jacks(g, sc, w, h))
    x0, y0, x1, y1 = body_rect(w, h)
    ink = g.zeros()
    dark = g.zeros()
    # black graphic band across the middle carrying the name
    band = S.sd_box(g, w / 2, 200, (x1 - x0) / 2 - 9, 40, 3)
    dark = np.maximum(dark, g.cov(band))
    cream = S.text_mask(g, "Faux-tin", "Z003-MediumItalic.otf", 46, w / 2, 194, "mm", 0.5)
    cream = np.maximum(cream, S.text_mask(g, "OVERDRIVE", FONT_B, 8.5, w / 2, 228, "mm", 3.0))
    for key, label in Lay.TS808_LABELS.items():
        cx, cy = centre(Lay.TS808_LOCAL["knobs"][key])
        ink = np.maximum(ink, S.text_mask(g, label, FONT_B, 8.0, cx, cy + 30, "mm", 0.8))
        # printed arc marks of the knob's travel
        for i in range(11):
            a = 1.2 * math.pi + 1.6 * math.pi * i / 10
            sa, ca = math.sin(a), -math.cos(a)
            ink = np.maximum(ink, g.cov(S.sd_segment(g, cx + sa * 22.5, cy + ca * 22.5, cx + sa * 25.5,
                                                      cy + ca * 25.5, 0.55)))
    lx, ly = w / 2 + 1, 30.0
    ink = np.maximum(ink, S.text_mask(g, "CHECK", FONT_N, 6.0, lx, ly + 12, "mm", 0.6))
    fx, fy, fw, fh = Lay.TS808_LOCAL["footswitch"]
    tray = S.sd_box(g, fx + fw / 2, fy + fh / 2, fw / 2 + 4, fh / 2 + 4, 8)
    dark = np.maximum(dark, g.cov(np.abs(tray) - 1.0))
    sc.ink(dark * obj, (14, 14, 15), 0.4, 30)
    sc.ink(cream * obj, (232, 222, 196), 0.3, 30)
    sc.ink(ink * obj * (1 - dark), (18, 18, 20), 0.2, 20)
    glow = led(g, sc, lx, ly, on)
    finish_pedal(g, sc, obj, "ts808-on.png" if on else "ts808-off.png", glow)


# -------------------------------------------------------------- Tweaker
def tweaker(on):
    w, h = Lay.TWEAKER[2], Lay.TWEAKER[3]
    g = S.Grid(408, 751, w, h, ss=2)
    sc = S.Scene(g)
    obj, sd = enclosure(g, sc, w, h, (26, 58, 128), 601, "flake")
    obj = np.maximum(obj, jacks(g, sc, w, h))
    x0, y0, x1, y1 = body_rect(w, h)
    white = g.zeros()
    white = np.maximum(white, S.text_mask(g, "TWEAKER", FONT_B, 19, w / 2, 40, "mm", 3.0))
    white = np.maximum(white, S.text_mask(g, "FIVE BAND EQ", FONT_N, 7.5, w / 2, 57, "mm", 2.0))
    for key, label in Lay.TWEAKER_LABELS.items():
        cx, cy = centre(Lay.TWEAKER_LOCAL["knobs"][key])
        white = np.maximum(white, S.text_mask(g, label, FONT_B, 7.2, cx, cy + 27, "mm", 0.6))
        for i in range(11):
            a = 1.2 * math.pi + 1.6 * math.pi * i / 10
            sa, ca = math.sin(a), -math.cos(a)
            r0, r1 = (18.5, 22.5) if i in (0, 5, 10) else (19.0, 21.0)
            white = np.maximum(white, g.cov(S.sd_segment(g, cx + sa * r0, cy + ca * r0, cx + sa * r1,
                                                          cy + ca * r1, 0.55)))
    lx, ly = 38.0, centre(Lay.TWEAKER_LOCAL["footswitch"])[1]
    white = np.maximum(white, S.text_mask(g, "ON", FONT_N, 6.5, lx, ly + 13, "mm", 0.8))
    sc.ink(white * obj, (236, 238, 240), 0.5, 60)
    glow = led(g, sc, lx, ly, on, (0.1, 0.45, 1.0))
    finish_pedal(g, sc, obj, "tweaker-body-on.png" if on else "tweaker-body-off.png", glow, (0.1, 0.45, 1.0))


# ------------------------------------------------------------ The Howler
def howler(on, name, boost=1.0):
    w, h = Lay.HOWLER[2], Lay.HOWLER[3]
    g = S.Grid(498, 920, w, h, ss=2)
    sc = S.Scene(g)
    obj, sd = enclosure(g, sc, w, h, (13, 12, 13), 701, "wrinkle")
    obj = np.maximum(obj, jacks(g, sc, w, h))
    loc = Lay.HOWLER_LOCAL
    # moon emblem
    mx, my, mr = w / 2, 92.0, 46.0
    r = np.hypot(g.U - mx, g.V - my)
    moon = g.cov(r - mr)
    crat = S.value_noise((g.H, g.W), 5.0 / g.pix, 702, octaves=3)
    sc.put(moon * obj, None, S.lin((150, 22, 16)) * (0.85 + 0.25 * crat)[..., None], 0.0, 0.5, 40)
    ring = g.cov(np.abs(r - mr - 4.0) - 0.9)
    # the howler's silhouette against the moon: head raised, muzzle up
    sil = g.zeros()
    for i, off in enumerate((-16.0, 0.0, 16.0)):
        # three tapered claw slashes across the moon
        ax, ay = mx + off + 16, my - 36 + abs(off) * 0.25
        bx, by = mx + off - 16, my + 34 - abs(off) * 0.25
        t = np.clip(((g.U - ax) * (bx - ax) + (g.V - ay) * (by - ay)) / ((bx - ax) ** 2 + (by - ay) ** 2), 0, 1)
        width = 0.6 + 4.2 * np.clip(np.sin(np.pi * t), 0, 1) ** 0.8
        d = S.sd_segment(g, ax, ay, bx, by, 0) - width
        sil = np.maximum(sil, g.cov(d))
    title = S.text_mask(g, "THE HOWLER", FONT_B, 17, w / 2, 160, "mm", 1.8)
    sub = S.text_mask(g, "DISTORTION", FONT_N, 7.5, w / 2, 176, "mm", 3.0)
    sc.ink(np.clip(sil * moon * 1.0, 0, 1) * obj, (12, 10, 10), 0.3, 20)
    sc.ink(ring * obj, (190, 40, 30), 0.4, 30)
    sc.ink(title * obj, (232, 228, 220), 0.4, 30)
    sc.ink(sub * obj, (200, 44, 34), 0.4, 30)
    # dark window for the editor's Mix control, with a thin red frame
    mxb = loc["mix"]
    win_y1 = loc["mix_textbox"][1] + loc["mix_textbox"][3] + 4
    win = S.sd_box(g, mxb[0] + mxb[2] / 2, (mxb[1] + 2 + win_y1) / 2, mxb[2] / 2 - 2, (win_y1 - mxb[1] - 2) / 2, 6)
    wc = g.cov(win)
    sc.put(wc * obj, 22.0, (8, 8, 9), 0.0, 0.6, 60)
    sc.ink(g.cov(np.abs(win) - 0.7) * obj, (170, 36, 28), 0.4, 30)
    lx, ly = 38.0, centre(loc["footswitch"])[1]
    sc.ink(S.text_mask(g, "ON", FONT_N, 6.5, lx, ly + 13, "mm", 0.8) * obj, (220, 216, 208), 0.3, 20)
    glow = led(g, sc, lx, ly, on, (1.0 * boost, 0.08, 0.04))
    if glow is not None:
        glow = glow * boost
    finish_pedal(g, sc, obj, name, glow)


def _poly_mask(g, pts):
    from PIL import Image, ImageDraw
    im = Image.new("L", (g.W, g.H), 0)
    d = ImageDraw.Draw(im)
    d.polygon([(x / g.dx, y / g.dy) for x, y in pts], fill=255)
    return S.blur(np.asarray(im, F32) / 255.0, 0.7)


# -------------------------------------------------------------- the floor
def cable(g, sc, pts, radius, color=(16, 16, 17)):
    """A patch cable lying on the floor through the given points."""
    pts = np.asarray(pts, F32)
    t = np.linspace(0, 1, len(pts))
    ts = np.linspace(0, 1, 160)
    xs = np.interp(ts, t, pts[:, 0])
    ys = np.interp(ts, t, pts[:, 1])
    for _ in range(400):
        xs[1:-1] = (xs[:-2] + xs[1:-1] + xs[2:]) / 3
        ys[1:-1] = (ys[:-2] + ys[1:-1] + ys[2:]) / 3
    d = None
    for ax, ay, bx, by in zip(xs, ys, xs[1:], ys[1:]):
        seg = S.sd_segment(g, ax, ay, bx, by, 0)
        d = seg if d is None else np.minimum(d, seg)
    tube = np.sqrt(np.clip(1 - (d / radius) ** 2, 0, 1)) * radius
    c = g.cov(d - radius)
    sc.put(c, 1.0 + tube, color, 0.0, 0.5, 30)


def plug(g, sc, x, y, direction):
    # right-angle-free straight plug: chrome barrel towards the jack
    ln = 22.0
    bx = x - direction * ln / 2
    sd = S.sd_box(g, bx, y, ln / 2, 5.5, 2.5)
    c = g.cov(sd)
    across = np.clip(1 - ((g.V - y) / 5.5) ** 2, 0, 1)
    sc.put(c, 2 + 9 * np.sqrt(across), (205, 205, 210), 1.0, 0.95, 60)
    boot = S.sd_box(g, x - direction * (ln + 7), y, 8, 4.2, 2.0)
    across = np.clip(1 - ((g.V - y) / 4.2) ** 2, 0, 1)
    sc.put(g.cov(boot), 1 + 7 * np.sqrt(across), (18, 18, 20), 0.0, 0.4, 30)


def pick(g, sc, cx, cy, angle, size=15.0):
    """A celluloid guitar pick dropped on the floor."""
    ca, sa = math.cos(angle), math.sin(angle)
    du, dv = g.U - cx, g.V - cy
    x = du * ca + dv * sa
    y = -du * sa + dv * ca
    # rounded triangle: intersection of three discs around a common centre
    d = None
    for k in range(3):
        a = k * 2 * math.pi / 3 - math.pi / 2
        ox, oy = math.cos(a) * size * 0.95, math.sin(a) * size * 0.95
        dk = np.hypot(x + ox, y + oy) - size * 1.55
        d = dk if d is None else np.maximum(d, dk)
    c = g.cov(d)
    mott = S.value_noise((g.H, g.W), 2.5 / g.pix, 811, octaves=2)
    alb = S.lin((150, 70, 24)) * (0.7 + 0.45 * np.clip(mott, -1, 1))[..., None]
    sc.put(c, 0.4 + S.bevel(d, 4.0, 1.2), alb, 0.0, 0.8, 90)
    logo = S.text_mask(g, "Q", "URWGothic-Demi.otf", size * 0.55, cx, cy, "mm")
    sc.ink(logo * c, (230, 210, 160), 0.6, 60)


def floor_bg():
    g = S.Grid(2600, 1300, 1300, 650, ss=1)
    sc = S.Scene(g)
    hw, aw = M.wood_floor(g, 801, plank_w=46, plank_len=380, base=(92, 52, 26))
    sc.put(np.ones_like(hw), hw, aw, 0.0, 0.10, 14)
    # cables: amp <- Howler <- Faux-tin <- Tweaker <- guitar
    jy = lambda p: p[1] + p[3] * JACK_Y
    hx, tx, wx = Lay.HOWLER, Lay.TS808, Lay.TWEAKER
    edge = 13.0 - 4.0
    a_out = (hx[0] + edge - 6, jy(hx))
    h_in = (hx[0] + hx[2] - edge + 6, jy(hx))
    t_out = (tx[0] + edge - 6, jy(tx))
    t_in = (tx[0] + tx[2] - edge + 6, jy(tx))
    w_out = (wx[0] + edge - 6, jy(wx))
    w_in = (wx[0] + wx[2] - edge + 6, jy(wx))
    R = 4.0
    cable(g, sc, [(a_out[0] - 30, a_out[1]), (80, 330), (40, 520), (-20, 600)], R)
    cable(g, sc, [(h_in[0] + 30, h_in[1]), (440, 330), (490, 340), (t_out[0] - 30, t_out[1])], R)
    cable(g, sc, [(t_in[0] + 30, t_in[1]), (840, 320), (880, 345), (w_out[0] - 30, w_out[1])], R)
    cable(g, sc, [(w_in[0] + 30, w_in[1]), (1225, 320), (1260, 470), (1320, 560)], R)
    for (x, y), d in ((a_out, -1), (h_in, 1), (t_out, -1), (t_in, 1), (w_out, -1), (w_in, 1)):
        plug(g, sc, x, y, -d)
    pick(g, sc, 462, 588, 0.5, 30.0)
    lights = [S.Light((520, -450, 700), color=(1.0, 0.88, 0.72), power=1.25, soft=0.06),
              S.Light((1300, 600, 500), color=(0.6, 0.7, 0.95), power=0.2, shadow=False)]
    rgb = sc.render(lights, ambient=0.12, shadow_steps=30)
    pool = np.exp(-(((g.U - 660) / 720) ** 2 + ((g.V - 340) / 420) ** 2))
    rgb *= (0.12 + 0.88 * pool)[..., None]
    rgb += S.grain(rgb.shape, 8, 0.003)
    S.save_jpg(os.path.join(OUT, "VantorPedalsDefault.jpg"), rgb, 90)


if __name__ == "__main__":
    what = sys.argv[1:] or ["ts808", "tweaker", "howler", "floor"]
    if "ts808" in what:
        ts808(0)
        ts808(1)
    if "tweaker" in what:
        tweaker(0)
        tweaker(1)
    if "howler" in what:
        howler(0, "TheHowler-Bypass.png")
        howler(1, "TheHowler-Default.png")
        howler(1, "TheHowler-Full.png", boost=1.6)
    if "floor" in what:
        floor_bg()
