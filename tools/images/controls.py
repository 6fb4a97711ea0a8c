"""Small control pictures: gate lamps, the amp's power/standby toggles, the
EQ power toggle, footswitches, the cabinet page's polarity and on/off
buttons.  Two-frame strips hold frame 0 (off / released) on the left and
frame 1 (on / pressed) on the right.

Each picture is modelled in the size the editor shows it at (so the
editor's non-uniform stretch is compensated) and rendered with 4x
supersampling onto a transparent background with its own soft shadow.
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
KEY = [S.Light((-60, -90, 160), power=2.0, soft=0.12),
       S.Light((140, -20, 90), color=(0.6, 0.7, 0.9), power=0.35, shadow=False)]


def finish(g, sc, obj, lights=KEY, shadow=0.7, glow=None):
    rgb = sc.render(lights, ambient=0.25)
    vis = np.ones_like(sc.h)
    for L in lights:
        if L.shadow:
            c = np.array([g.x0 + g.disp_w / 2, g.y0 + g.disp_h / 2, 0], F32)
            vis = np.minimum(vis, S.cast_shadow(g, sc.h, L.pos - c, L.soft, steps=36))
    contact = S.blur(obj, 1.5 / g.pix)
    sh = np.clip((1 - vis) * shadow + contact * 0.3, 0, 0.85)
    alpha = obj + (1 - obj) * sh
    col = rgb * obj[..., None]
    if glow is not None:
        ga, gc = glow
        alpha = alpha + (1 - alpha) * ga
        col = col + gc * ga[..., None]
    col = col / np.maximum(alpha, 1e-4)[..., None]
    return g.down(col), g.down(alpha)


def strip(frames, path):
    cols, alphas = zip(*frames)
    col = np.concatenate(cols, axis=1)
    a = np.concatenate(alphas, axis=1)
    S.save_rgba(path, col, a)


# -------------------------------------------------------------- gate lamps
def lamp(color, path):
    # shown at about 44 x 31 inside a 44 x 37 box; model in image pixels
    g = S.Grid(70, 50, 70, 50, ss=4)
    sc = S.Scene(g)
    cx, cy = 35, 25
    r, th = np.hypot(g.U - cx, g.V - cy), np.arctan2(g.U - cx, -(g.V - cy))
    bez = S.sd_circle(g, cx, cy, 21.0)
    bcov = g.cov(bez)
    sc.put(bcov, S.bevel(bez, 3.0, 4.0) + 0.5, (205, 205, 210), 1.0, 0.9, 50)
    jr = 16.5
    jsd = S.sd_circle(g, cx, cy, jr)
    jcov = g.cov(jsd)
    facets = np.abs(np.cos(6 * th)) * 0.8 + np.abs(np.cos(3 * r / jr * math.pi)) * 0.5
    dome = 9 * np.sqrt(np.clip(1 - (r / jr) ** 2, 0, 1))
    sc.put(jcov, 4 + dome + facets * jcov, np.asarray(color, F32) * 0.25, 0.0, 1.0, 120)
    core = np.exp(-(r / (jr * 0.55)) ** 2)
    sc.emis = (jcov * (0.35 + 1.4 * core + 0.25 * facets / 1.3))[..., None] * np.asarray(color, F32)
    halo = (np.exp(-((r - jr) / 5.0) ** 2) * (1 - bcov) * 0.35 + np.clip(1 - bcov, 0, 1) * np.exp(-(r / 23) ** 2) * 0.15) * S.smoothstep(0.0, 3.0, np.minimum(g.V, 50 - g.V))
    col, a = finish(g, sc, bcov, glow=(halo.astype(F32), np.asarray(color, F32) * 1.5))
    S.save_rgba(path, col, a)


# ---------------------------------------------------------- bat toggles
def bat_toggle(sc, g, cx, cy, up, nut_r, lever_len, base_h=0.0):
    hexd = None
    du, dv = g.U - cx, g.V - cy
    for k in range(6):
        a = 0.26 + k * math.pi / 3
        t = du * math.cos(a) + dv * math.sin(a) - nut_r * math.cos(math.pi / 6)
        hexd = t if hexd is None else np.maximum(hexd, t)
    c = g.cov(hexd)
    sc.put(c, base_h + S.bevel(hexd, 1.2, 3.0) + 0.5, (196, 196, 200), 1.0, 0.9, 45)
    ring = S.sd_circle(g, cx, cy, nut_r * 0.62)
    sc.put(g.cov(ring), base_h + 3.0 + S.bevel(ring, 1.0, 1.5), (215, 215, 220), 1.0, 0.9, 50)
    sgn = -1 if up else 1
    ex, ey = cx, cy + sgn * lever_len
    # the lever tapers from the bushing to a ball tip; height rises towards the viewer
    t = np.clip(((g.V - cy) * sgn) / lever_len, 0, 1)
    rad = nut_r * 0.22 + t * nut_r * 0.12
    sd = np.hypot(g.U - cx, np.where((g.V - cy) * sgn < 0, g.V - cy, 0)) - rad
    sd = np.where(t >= 1, np.hypot(g.U - ex, g.V - ey) - rad, sd)
    sd = np.minimum(sd, S.sd_circle(g, ex, ey, nut_r * 0.4))
    lc = g.cov(sd)
    across = np.clip(1 - (np.abs(g.U - cx) / np.maximum(rad, 1e-3)) ** 2, 0, 1)
    hl = base_h + 5.0 + 7.0 * t + 2.2 * np.sqrt(across)
    tip = np.clip(1 - (np.hypot(g.U - ex, g.V - ey) / (nut_r * 0.4)) ** 2, 0, 1)
    hl = np.maximum(hl, base_h + 12 + 3.5 * np.sqrt(tip) * (tip > 0))
    sc.put(lc, hl, (225, 225, 230), 1.0, 1.0, 70)
    return c + lc


def power_standby(path):
    # shown at 110 x 61 on the amp's panel: two toggles, power and standby,
    # both thrown up when the amp is on; a small pilot jewel between them
    frames = []
    for on in (0, 1):
        g = S.Grid(207, 105, 110, 61, ss=4)
        sc = S.Scene(g)
        obj = g.zeros()
        # dark recessed plate (the panel already has the rim)
        plate = S.sd_box(g, 55, 30.5, 53, 28.5, 3)
        pc = g.cov(plate)
        hp, ap = M.brushed(g, 7, base=(14, 14, 15), strength=0.12)
        sc.put(pc, 0.3 + hp, ap, 0.0, 0.03, 8)
        obj = np.maximum(obj, pc)
        for x in (33, 77):
            obj = np.maximum(obj, bat_toggle(sc, g, x, 30.5, on, 8.0, 15.0, 0.5))
        jr = S.sd_circle(g, 55, 30.5, 5.0)
        jc = g.cov(jr)
        r = np.hypot(g.U - 55, g.V - 30.5)
        sc.put(jc, 1.5 + 2.5 * np.sqrt(np.clip(1 - (r / 5) ** 2, 0, 1)) + 0.4 * np.abs(np.cos(6 * np.arctan2(g.U - 55, g.V - 30.5))),
               (120, 20, 16) if on else (50, 10, 8), 0.0, 1.0, 120)
        if on:
            sc.emis = (jc * (0.6 + 2.0 * np.exp(-(r / 3.0) ** 2)))[..., None] * np.asarray((1.0, 0.16, 0.08), F32)
        frames.append(finish(g, sc, obj))
    strip(frames, path)


def power_toggle(path):
    # EQ unit power switch, shown at 56 x 89: lever down = off, up = on
    frames = []
    for on in (0, 1):
        g = S.Grid(116, 193, 56, 89, ss=4)
        sc = S.Scene(g)
        plate = S.sd_box(g, 28, 44.5, 24, 40, 5)
        pc = g.cov(plate)
        hp, ap = M.brushed(g, 9, base=(180, 182, 186), direction="y")
        sc.put(pc, S.bevel(plate, 2.0, 2.0) + hp, ap, 1.0, 0.7, 30)
        for y in (9.5, 79.5):
            hh, cc, sl = M.screw(g, 28, y, 3.0, 0.5 + y * 0.01)
            sc.put(cc, 2.0 + hh, (150, 150, 152), 1.0, 0.8, 30)
        ink = np.maximum(S.text_mask(g, "ON", "NimbusSans-Bold.otf", 7.5, 28, 21, "mm", 0.8),
                         S.text_mask(g, "OFF", "NimbusSans-Bold.otf", 7.5, 28, 68, "mm", 0.8))
        sc.ink(ink * pc, (12, 12, 14), 0.1, 10)
        obj = np.maximum(pc, bat_toggle(sc, g, 28, 44.5, on, 9.5, 15.0, 2.0))
        frames.append(finish(g, sc, obj))
    strip(frames, path)


# ------------------------------------------------------------ footswitches
def stomp_switch(path, cap_color=None):
    # round stomp switch seen from above, shown at 75 x 71
    frames = []
    for pressed in (0, 1):
        g = S.Grid(200, 192, 75, 71, ss=3)
        sc = S.Scene(g)
        cx, cy = 37.5, 35.5
        du, dv = g.U - cx, g.V - cy
        hexd = None
        for k in range(6):
            a = 0.1 + k * math.pi / 3
            t = du * math.cos(a) + dv * math.sin(a) - 19.0 * math.cos(math.pi / 6)
            hexd = t if hexd is None else np.maximum(hexd, t)
        hc = g.cov(hexd)
        sc.put(hc, S.bevel(hexd, 2.0, 4.0) + 0.5, (190, 190, 196), 1.0, 0.9, 45)
        wash = S.sd_circle(g, cx, cy, 15.5)
        sc.put(g.cov(wash), 4.5 + S.bevel(wash, 1.5, 1.5), (170, 170, 176), 1.0, 0.85, 35)
        r = np.hypot(du, dv)
        cr = 11.5
        csd = S.sd_circle(g, cx, cy, cr)
        top = 15.0 - 3.0 * pressed
        dome = np.sqrt(np.clip(1 - (r / cr) ** 2, 0, 1))
        rings = np.cos(r * 2.2) * 0.08
        if cap_color is None:
            sc.put(g.cov(csd), 6 + (top - 6) * dome ** 0.5 + rings, (228, 228, 232), 1.0, 1.0, 90)
        else:
            sc.put(g.cov(csd), 6 + (top - 6) * dome ** 0.5, cap_color, 0.0, 0.7, 60)
        obj = hc
        col, a = finish(g, sc, obj, shadow=0.6)
        if pressed:
            col = col * 0.82
        frames.append((col, a))
    strip(frames, path)


def treadle(path):
    # the overdrive pedal's wide rubber treadle, shown at 90 x 75
    frames = []
    for pressed in (0, 1):
        g = S.Grid(200, 161, 90, 75, ss=3)
        sc = S.Scene(g)
        dy = 1.5 * pressed
        body = S.sd_box(g, 45, 37.5 + dy, 41, 32, 7)
        bc = g.cov(body)
        ribs = np.abs(np.sin((g.V - dy) * math.pi / 3.2))
        inner = g.cov(S.sd_box(g, 45, 37.5 + dy, 35, 26, 5))
        hb = S.bevel(body, 6.0, 10.0 - 2 * pressed, "round") + inner * (0.6 * ribs)
        tex = S.value_noise((g.H, g.W), 0.8 / g.pix, 21, octaves=1)
        alb = S.lin((16, 16, 17)) * (1 + 0.15 * tex)[..., None]
        sc.put(bc, hb, alb, 0.0, 0.07, 10)
        col, a = finish(g, sc, bc, shadow=0.7)
        frames.append((col, a))
    strip(frames, path)


# ---------------------------------------------------- cabinet page buttons
def round_button(g, sc, lit_color, lit):
    cx, cy = 22, 22
    r = np.hypot(g.U - cx, g.V - cy)
    bez = S.sd_circle(g, cx, cy, 20)
    bc = g.cov(bez)
    sc.put(bc, S.bevel(bez, 2.5, 3.0), (170, 172, 176), 1.0, 0.9, 40)
    cap = S.sd_circle(g, cx, cy, 16)
    cc = g.cov(cap)
    sc.put(cc, 2.0 + 3.5 * np.sqrt(np.clip(1 - (r / 16) ** 2, 0, 1)), (16, 16, 18), 0.0, 0.5, 50)
    ring = g.cov(np.abs(r - 14.2) - 0.9)
    if lit:
        sc.emis = (ring * 1.6 + ring * 0)[..., None] * np.asarray(lit_color, F32)
        sc.put(ring, None, np.asarray(lit_color, F32) * 0.4, 0.0)
    else:
        sc.put(ring, None, (40, 40, 44), 0.0)
    return bc


def ir_switch(path):
    frames = []
    for on in (0, 1):
        g = S.Grid(96, 96, 44, 44, ss=4)
        sc = S.Scene(g)
        obj = round_button(g, sc, (0.35, 1.0, 0.45), on)
        t = S.text_mask(g, "ON" if on else "OFF", "NimbusSans-Bold.otf", 8.5, 22, 22.3, "mm", 0.4)
        if on:
            sc.emis = sc.emis + (t * 2.2)[..., None] * np.asarray((0.55, 1.0, 0.6), F32)
            sc.ink(t, (160, 255, 170))
        else:
            sc.ink(t, (120, 120, 124))
        frames.append(finish(g, sc, obj))
    strip(frames, path)


def polarity_switch(path):
    frames = []
    for on in (0, 1):
        g = S.Grid(96, 96, 44, 44, ss=4)
        sc = S.Scene(g)
        obj = round_button(g, sc, (1.0, 1.0, 1.0), on)
        ring = g.cov(np.abs(np.hypot(g.U - 22, g.V - 22) - 6.2) - 1.1)
        bar = g.cov(S.sd_segment(g, 17.2, 28.8, 26.8, 15.2, 1.1))
        sym = np.maximum(ring, bar)
        if on:
            sc.emis = sc.emis + (sym * 2.0)[..., None]
            sc.ink(sym, (255, 255, 255))
        else:
            sc.ink(sym, (110, 110, 114))
        frames.append(finish(g, sc, obj))
    strip(frames, path)


def main():
    lamp((1.0, 0.12, 0.06), os.path.join(OUT, "TheBeastGateClosed.png"))
    lamp((0.15, 1.0, 0.25), os.path.join(OUT, "TheBeastGateOpen.png"))
    power_standby(os.path.join(OUT, "Power-Standby-Spritesheet.png"))
    power_toggle(os.path.join(OUT, "PowerToggleSpritesheet.png"))
    stomp_switch(os.path.join(OUT, "FootSwitch.png"))
    stomp_switch(os.path.join(OUT, "FootSwitch2.png"), cap_color=(20, 20, 22))
    treadle(os.path.join(OUT, "ts808-bypass-spritesheet.png"))
    ir_switch(os.path.join(OUT, "ir-loader-switch-spritesheet.png"))
    polarity_switch(os.path.join(OUT, "polarity-switch-spritesheet.png"))


if __name__ == "__main__":
    main()
