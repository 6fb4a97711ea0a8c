"""Procedural surfaces shared by the pictures: tolex, brushed metal, grille
cloth, brick, wood, raised lettering.  Each returns height and albedo
contributions on a shade.Grid; seeds are fixed by the callers.
"""
import math

import numpy as np
from scipy import ndimage

import shade as S
from shade import F32


def tolex(g, seed, base=(20, 20, 22), grain=1.0, amp=0.14):
    """Leather-grain vinyl: fine irregular pebbles with a soft sheen."""
    n1 = S.value_noise((g.H, g.W), 2.2 * grain / g.pix, seed, octaves=2)
    n2 = S.value_noise((g.H, g.W), 0.9 * grain / g.pix, seed + 1, octaves=1)
    pebble = np.abs(n1) ** 0.7 + 0.35 * n2
    h = (amp * (pebble - pebble.mean())).astype(F32)
    alb = S.lin(base) * (1 + 0.10 * n2 + 0.06 * n1)[..., None]
    return h, alb.astype(F32)


def brushed(g, seed, base=(182, 184, 186), direction="x", strength=0.07):
    """Straight-grain brushed metal: long streaks along one axis."""
    aniso = (40.0, 0.6) if direction == "x" else (0.6, 40.0)
    n = S.value_noise((g.H, g.W), 1.2 / g.pix, seed, octaves=3, persistence=0.6, aniso=aniso)
    fine = S.value_noise((g.H, g.W), 0.6 / g.pix, seed + 7, octaves=1, aniso=aniso)
    alb = S.lin(base) * (1 + strength * n + 0.5 * strength * fine)[..., None]
    h = (0.015 * n + 0.01 * fine).astype(F32)
    return h, alb.astype(F32)


def grille_cloth(g, seed, dark=(26, 24, 22), light=(120, 112, 96), period=1.6, fleck=0.35):
    """Basket-weave speaker cloth with light flecked threads."""
    p = period
    u, v = g.U, g.V
    wu = np.sin(2 * math.pi * u / p)
    wv = np.sin(2 * math.pi * v / p)
    cell = (np.floor(u / p) + np.floor(v / p)) % 2
    over = np.where(cell > 0, np.abs(wv), np.abs(wu))
    h = (0.35 * over + 0.12 * np.abs(wu * wv)).astype(F32)
    n = S.value_noise((g.H, g.W), 0.7 / g.pix, seed, octaves=1)
    thread = np.clip((n - (1 - fleck)) * 3, 0, 1)
    slub = S.value_noise((g.H, g.W), 6 / g.pix, seed + 3, octaves=2, aniso=(6, 0.4))
    alb = S.lerp(np.broadcast_to(S.lin(dark), (g.H, g.W, 3)).copy(), S.lin(light), thread * 0.8)
    alb *= (0.75 + 0.25 * over + 0.08 * slub)[..., None]
    return h, alb.astype(F32)


def bricks(g, seed, bw=56.0, bh=19.0, mortar=1.6, base=(78, 46, 36)):
    """Running-bond brick wall with rough faces and recessed mortar."""
    u, v = g.U, g.V
    row = np.floor(v / bh)
    off = (row % 2) * 0.5 * bw
    col = np.floor((u + off) / bw)
    fu = (u + off) - col * bw
    fv = v - row * bh
    d = np.minimum(np.minimum(fu, bw - fu), np.minimum(fv, bh - fv))
    rough = S.value_noise((g.H, g.W), 2.5 / g.pix, seed, octaves=3)
    face = S.smoothstep(mortar * 0.5, mortar * 1.6 + 0.4 * rough, d)
    rng = np.random.default_rng(seed + 11)
    tint = rng.uniform(0.55, 1.15, size=(4096,)).astype(F32)
    idx = ((row * 131 + col * 71).astype(np.int64)) % 4096
    t = tint[idx]
    h = (1.8 * face + 0.35 * rough * face).astype(F32)
    alb = S.lin(base) * (t * (1 + 0.15 * rough))[..., None]
    alb = S.lerp(alb, S.lin((70, 66, 60)), 1 - face)
    return h, alb.astype(F32)


def wood_floor(g, seed, plank_w=64.0, plank_len=420.0, base=(120, 78, 46), vertical=False):
    """Oiled floor boards with grain, per-board tone and dark seams."""
    u, v = (g.V, g.U) if vertical else (g.U, g.V)
    lane = np.floor(v / plank_w)
    rng = np.random.default_rng(seed)
    offs = rng.uniform(0, plank_len, 512).astype(F32)
    tone = rng.uniform(0.72, 1.18, 4096).astype(F32)
    li = lane.astype(np.int64) % 512
    uu = u + offs[li]
    board = np.floor(uu / plank_len)
    fu = uu - board * plank_len
    fv = v - lane * plank_w
    seam = np.minimum(np.minimum(fv, plank_w - fv), np.minimum(fu, plank_len - fu))
    seam_m = S.smoothstep(0.2, 0.9, seam)
    bid = ((lane * 37 + board * 101).astype(np.int64)) % 4096
    t = tone[bid]
    shape = (g.H, g.W)
    if vertical:
        warp = S.value_noise(shape, 30 / g.pix, seed + 1, octaves=2, aniso=(0.15, 4.0))
        fine = S.value_noise(shape, 1.0 / g.pix, seed + 2, octaves=2, aniso=(0.3, 30.0))
    else:
        warp = S.value_noise(shape, 30 / g.pix, seed + 1, octaves=2, aniso=(4.0, 0.15))
        fine = S.value_noise(shape, 1.0 / g.pix, seed + 2, octaves=2, aniso=(30.0, 0.3))
    rings = np.sin((fv + bid * 3.7 + 6.0 * warp) * 1.3)
    grain = 0.5 + 0.5 * rings
    k = (0.78 + 0.22 * grain + 0.08 * fine) * t
    alb = S.lin(base) * k[..., None]
    alb = S.lerp(alb, S.lin((10, 7, 5)), 1 - seam_m)
    h = (0.25 * seam_m + 0.05 * grain + 0.02 * fine).astype(F32)
    return h, alb.astype(F32)


def raised_from_mask(g, mask, height, bevel_w):
    """Height of a raised shape given its coverage mask (rounded bevel)."""
    inside = mask > 0.5
    dist = ndimage.distance_transform_edt(inside) * g.pix
    t = np.clip(dist / bevel_w, 0, 1)
    prof = np.sqrt(np.clip(1 - (1 - t) ** 2, 0, 1))
    h = height * prof * np.clip(mask * 2, 0, 1)
    return S.blur(h.astype(F32), 0.6)


def screw(g, cx, cy, r, slot_angle=0.6, phillips=True):
    """Domed screw head: returns (height, coverage, slot mask)."""
    sd = S.sd_circle(g, cx, cy, r)
    cov = g.cov(sd)
    d = np.hypot(g.U - cx, g.V - cy)
    h = cov * (r * 0.45) * np.sqrt(np.clip(1 - (d / r) ** 2, 0, 1))
    ca, sa = math.cos(slot_angle), math.sin(slot_angle)
    du, dv = g.U - cx, g.V - cy
    a1 = np.abs(du * ca + dv * sa)
    a2 = np.abs(-du * sa + dv * ca)
    w = r * 0.16
    slot = np.clip(1 - (a2 - w) / g.pix, 0, 1) * (d < r * 0.75)
    if phillips:
        slot = np.maximum(slot, np.clip(1 - (a1 - w) / g.pix, 0, 1) * (d < r * 0.75))
    h = h - slot * r * 0.25
    return h.astype(F32), cov, slot.astype(F32)
