"""Small 2.5D renderer used by all image generators.

Every picture is modelled as a height field seen from straight in front
(orthographic camera looking down the z axis) together with per-pixel
material maps (albedo, metalness, gloss, specular strength).  Shading uses
point lights with cast shadows marched through the height field, ambient
occlusion from blurred height differences, Blinn-Phong highlights and a
simple studio environment for reflections on metal.  Geometry is written in
"display" units (the pixels of the 1300 x 650 editor, or any other unit the
caller picks) and sampled onto a supersampled pixel grid, so an image that
the editor stretches non-uniformly can be drawn already compensated.

Everything is deterministic: noise comes from numpy generators with fixed
seeds.
"""
import math
import os

import numpy as np
from PIL import Image, ImageDraw, ImageFont
from scipy import ndimage

F32 = np.float32

FONT_DIRS = ["/usr/share/fonts/opentype/urw-base35", "/usr/share/fonts/truetype/dejavu"]


def font_path(name):
    for d in FONT_DIRS:
        p = os.path.join(d, name)
        if os.path.exists(p):
            return p
    raise FileNotFoundError(name)


# ------------------------------------------------------------------ the grid
class Grid:
    """Supersampled pixel grid mapped onto a display-space rectangle."""

    def __init__(self, out_w, out_h, disp_w=None, disp_h=None, ss=2, x0=0.0, y0=0.0):
        self.out_w, self.out_h, self.ss = out_w, out_h, ss
        disp_w = out_w if disp_w is None else disp_w
        disp_h = out_h if disp_h is None else disp_h
        self.disp_w, self.disp_h = disp_w, disp_h
        self.W, self.H = out_w * ss, out_h * ss
        self.dx = disp_w / self.W  # display units per grid pixel
        self.dy = disp_h / self.H
        u = (np.arange(self.W, dtype=F32) + 0.5) * F32(self.dx) + F32(x0)
        v = (np.arange(self.H, dtype=F32) + 0.5) * F32(self.dy) + F32(y0)
        self.x0, self.y0 = x0, y0
        self.U, self.V = np.meshgrid(u, v)
        self.pix = 0.5 * (self.dx + self.dy)  # size of one grid pixel

    def zeros(self, c=None):
        return np.zeros((self.H, self.W) if c is None else (self.H, self.W, c), F32)

    def full(self, val):
        a = np.empty((self.H, self.W, len(val)), F32)
        a[...] = np.asarray(val, F32)
        return a

    def cov(self, sd, soft=1.0):
        """Anti-aliased coverage of a signed distance (negative inside)."""
        return np.clip(0.5 - sd / (self.pix * soft), 0.0, 1.0).astype(F32)

    def down(self, a):
        """Box-filter the supersampled array back to the output size."""
        s = self.ss
        if s == 1:
            return a
        if a.ndim == 2:
            return a.reshape(self.out_h, s, self.out_w, s).mean(axis=(1, 3))
        return a.reshape(self.out_h, s, self.out_w, s, a.shape[2]).mean(axis=(1, 3))

    def to_px(self, x, y):
        return ((x - self.x0) / self.dx, (y - self.y0) / self.dy)


# ------------------------------------------------------- distance primitives
def sd_circle(g, cx, cy, r):
    return np.hypot(g.U - cx, g.V - cy) - r


def sd_ellipse_approx(g, cx, cy, rx, ry):
    k = np.hypot((g.U - cx) / rx, (g.V - cy) / ry)
    return (k - 1.0) * min(rx, ry)


def sd_box(g, cx, cy, hw, hh, r=0.0):
    qx = np.abs(g.U - cx) - (hw - r)
    qy = np.abs(g.V - cy) - (hh - r)
    out = np.hypot(np.maximum(qx, 0), np.maximum(qy, 0))
    ins = np.minimum(np.maximum(qx, qy), 0)
    return (out + ins - r).astype(F32)


def sd_segment(g, ax, ay, bx, by, r):
    px, py = g.U - ax, g.V - ay
    vx, vy = bx - ax, by - ay
    t = np.clip((px * vx + py * vy) / (vx * vx + vy * vy + 1e-9), 0, 1)
    return np.hypot(px - vx * t, py - vy * t) - r


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return (t * t * (3 - 2 * t)).astype(F32)


def bevel(sd, width, height, kind="round"):
    """Height profile rising from 0 at the outline to `height` `width` inside."""
    t = np.clip(-sd / width, 0.0, 1.0)
    if kind == "round":
        p = np.sqrt(np.clip(1 - (1 - t) ** 2, 0, 1))
    elif kind == "linear":
        p = t
    else:
        p = t * t * (3 - 2 * t)
    return (height * p).astype(F32)


def lerp(a, b, t):
    if np.ndim(t) == 2 and np.ndim(a) == 3 or np.ndim(t) == 2 and np.ndim(b) == 3:
        t = t[..., None]
    return (a + (np.asarray(b, F32) - a) * t).astype(F32)


# --------------------------------------------------------------------- noise
def value_noise(shape, cell, seed, octaves=1, persistence=0.5, aniso=(1.0, 1.0)):
    """Smooth fBm noise, zero mean, roughly unit amplitude.

    cell: feature size in pixels for the first octave; aniso stretches it
    (sx, sy) for brushed or woven looks.
    """
    rng = np.random.default_rng(seed)
    h, w = shape
    total = np.zeros(shape, F32)
    amp, norm = 1.0, 0.0
    for o in range(octaves):
        cy = max(1.0, cell * aniso[1] / (2 ** o))
        cx = max(1.0, cell * aniso[0] / (2 ** o))
        gh, gw = int(h / cy) + 4, int(w / cx) + 4
        base = rng.standard_normal((gh, gw)).astype(F32)
        up = ndimage.zoom(base, (cy, cx), order=3, prefilter=False)
        total += amp * up[:h, :w]
        norm += amp * amp
        amp *= persistence
    return (total / math.sqrt(norm)).astype(F32)


def blur(a, sigma):
    if sigma <= 0:
        return a
    if a.ndim == 3:
        return np.stack([ndimage.gaussian_filter(a[..., i], sigma) for i in range(a.shape[2])], -1)
    return ndimage.gaussian_filter(a, sigma).astype(F32)


# ---------------------------------------------------------------------- text
_font_cache = {}


def _font(name, size):
    key = (name, size)
    if key not in _font_cache:
        _font_cache[key] = ImageFont.truetype(font_path(name), size)
    return _font_cache[key]


def text_mask(g, text, font, size, x, y, anchor="mm", tracking=0.0, angle=0.0, stretch=1.0):
    """Coverage mask of a text line; size and position in display units.

    tracking is extra space between letters in display units, stretch a
    horizontal scale of the glyphs.  The text is rendered at the grid's
    vertical resolution and resampled horizontally so that it looks right
    once the editor stretches the picture.
    """
    sy = 1.0 / g.dy
    sx = 1.0 / g.dx
    fpx = max(4, int(round(size * sy)))
    f = _font(font, fpx)
    # lay out letters one by one to allow tracking
    widths = []
    for ch in text:
        widths.append(f.getlength(ch))
    track_px = tracking * sy
    total = sum(widths) + track_px * max(0, len(text) - 1)
    asc, desc = f.getmetrics()
    pad = fpx
    im = Image.new("L", (int(total + 2 * pad) + 2, int(asc + desc + 2 * pad)), 0)
    d = ImageDraw.Draw(im)
    cx = pad
    for ch, wch in zip(text, widths):
        d.text((cx, pad), ch, font=f, fill=255)
        cx += wch + track_px
    # horizontal compensation + stretch
    kx = (sx / sy) * stretch
    if abs(kx - 1.0) > 1e-3:
        im = im.resize((max(1, int(round(im.width * kx))), im.height), Image.LANCZOS)
    if angle:
        im = im.rotate(-angle, resample=Image.BICUBIC, expand=True)
    arr = np.asarray(im, F32) / 255.0
    bbox = im.getbbox()
    out = g.zeros()
    if bbox is None:
        return out
    # anchor on the ink box (m = middle, l/r/t/b edges)
    x0b, y0b, x1b, y1b = bbox
    ax, ay = anchor[0], anchor[1]
    bx = {"l": x0b, "m": (x0b + x1b) / 2, "r": x1b}[ax]
    by = {"t": y0b, "m": (y0b + y1b) / 2, "b": y1b}[ay]
    px, py = g.to_px(x, y)
    ox, oy = int(round(px - bx)), int(round(py - by))
    paste(out, arr, ox, oy)
    return out


def text_size(g, text, font, size, tracking=0.0, stretch=1.0):
    m = text_mask(g, text, font, size, g.x0 + g.disp_w / 2, g.y0 + g.disp_h / 2, "mm", tracking, 0, stretch)
    ys, xs = np.nonzero(m > 0.5)
    if len(xs) == 0:
        return 0, 0
    return (xs.max() - xs.min()) * g.dx, (ys.max() - ys.min()) * g.dy


def paste(dst, src, ox, oy, op="max"):
    h, w = src.shape[:2]
    H, W = dst.shape[:2]
    x0, y0 = max(0, ox), max(0, oy)
    x1, y1 = min(W, ox + w), min(H, oy + h)
    if x1 <= x0 or y1 <= y0:
        return
    s = src[y0 - oy:y1 - oy, x0 - ox:x1 - ox]
    if op == "max":
        dst[y0:y1, x0:x1] = np.maximum(dst[y0:y1, x0:x1], s)
    else:
        dst[y0:y1, x0:x1] = s


# ------------------------------------------------------------------ shading
class Light:
    def __init__(self, pos, color=(1, 1, 1), power=1.0, directional=False, soft=0.04, shadow=True):
        self.pos = np.asarray(pos, F32)
        self.color = np.asarray(color, F32)
        self.power = power
        self.directional = directional
        self.soft = soft
        self.shadow = shadow


def normals(g, h):
    gy, gx = np.gradient(h, g.dy, g.dx)
    n = np.stack([-gx, -gy, np.ones_like(h)], -1)
    n /= np.linalg.norm(n, axis=-1, keepdims=True)
    return n.astype(F32)


def cast_shadow(g, h, ldir, soft=0.04, max_dist=None, steps=40):
    """Soft visibility (0..1) of a directional light over the height field.

    ldir points towards the light.  A point is shadowed if the height field
    rises above the ray towards the light; the softness grows with the
    distance to the occluder.
    """
    lx, ly, lz = [float(c) for c in ldir]
    lxy = math.hypot(lx, ly)
    if lxy < 1e-4:
        return np.ones_like(h)
    slope = lz / lxy  # height gained per display unit travelled
    hmax = float(h.max()) - float(h.min())
    if max_dist is None:
        max_dist = hmax / max(slope, 1e-3) * 1.05
    vis = np.ones_like(h)
    ts = np.geomspace(max(g.pix, 1e-3), max(max_dist, 2 * g.pix), steps)
    hp = np.pad(h, 1, mode="edge")
    for t in ts:
        sx = int(round(t * lx / lxy / g.dx))
        sy = int(round(t * ly / lxy / g.dy))
        if sx == 0 and sy == 0:
            continue
        shifted = _shift(h, sx, sy, hp)
        d = (h + t * slope) - shifted  # >0 ray above terrain
        v = np.clip(0.5 + d / (t * soft * slope + g.pix), 0, 1)
        np.minimum(vis, v, out=vis)
    return vis


def _shift(h, sx, sy, hp=None):
    """out[y, x] = h[y + sy, x + sx] with edge clamping."""
    H, W = h.shape
    ys = np.clip(np.arange(H) + sy, 0, H - 1)
    xs = np.clip(np.arange(W) + sx, 0, W - 1)
    return h[ys][:, xs]


def ambient_occlusion(g, h, radii=(4, 16, 48), strength=1.0):
    """Cheap AO: how far each point lies below its blurred surroundings."""
    ao = np.ones_like(h)
    for r in radii:
        s = r / g.pix
        b = ndimage.gaussian_filter(h, s)
        occ = np.clip((b - h) / r, 0, 1)
        ao *= 1 - strength * 0.9 * occ
    return np.clip(ao, 0, 1).astype(F32)


def studio_env(R, key=(0.0, -0.7, 0.7), brightness=1.0):
    """Reflection colour for direction R: a softbox above-front, dim room."""
    rx, ry, rz = R[..., 0], R[..., 1], R[..., 2]
    up = np.clip(-ry, -1, 1)
    base = 0.07 + 0.10 * np.clip(up, 0, 1) + 0.17 * np.clip(rz, 0, 1) ** 6
    k = np.asarray(key, F32)
    k = k / np.linalg.norm(k)
    d = rx * k[0] + ry * k[1] + rz * k[2]
    box = np.clip((d - 0.80) / 0.12, 0, 1) ** 2 * 1.6
    # a second, cooler strip light from the left
    d2 = rx * -0.8 + ry * -0.2 + rz * 0.55
    box2 = np.clip((d2 - 0.85) / 0.1, 0, 1) ** 2 * 0.5
    env = (base + box + box2) * brightness
    col = np.stack([env * 1.0, env * 0.98, env * 0.95], -1)
    return col.astype(F32)


def shade(g, h, albedo, lights, metal=None, shine=None, gloss=None, ao=None,
          ambient=0.22, env_strength=1.0, env_fn=None, shadows=True, emissive=None,
          ambient_color=(1.0, 1.0, 1.0), shadow_steps=40, softbox=None):
    """Shade a height field and its material maps; returns linear RGB."""
    n = normals(g, h)
    if metal is None:
        metal = g.zeros()
    if shine is None:
        shine = g.zeros() + 0.3
    if gloss is None:
        gloss = g.zeros() + 40.0
    if ao is None:
        ao = ambient_occlusion(g, h)
    m3 = metal[..., None]
    diff_col = albedo * (1 - m3)
    shine_col = lerp(np.ones_like(albedo) * 1.0, albedo, metal)
    out = diff_col * ambient * ao[..., None] * np.asarray(ambient_color, F32)
    P = np.stack([g.U, g.V, h], -1)
    for L in lights:
        if L.directional:
            ld = L.pos / np.linalg.norm(L.pos)
            Ld = np.broadcast_to(ld, n.shape)
            atten = 1.0
        else:
            Lv = L.pos - P
            dist = np.linalg.norm(Lv, axis=-1, keepdims=True)
            Ld = Lv / dist
            ref = float(np.linalg.norm(L.pos - np.array([g.x0 + g.disp_w / 2, g.y0 + g.disp_h / 2, 0], F32)))
            atten = (ref / dist[..., 0]) ** 2
            ld = (L.pos - np.array([g.x0 + g.disp_w / 2, g.y0 + g.disp_h / 2, float(h.mean())], F32))
            ld = ld / np.linalg.norm(ld)
        ndl = np.clip((n * Ld).sum(-1), 0, 1)
        vis = cast_shadow(g, h, ld, L.soft, steps=shadow_steps) if (shadows and L.shadow) else 1.0
        Hv = Ld + np.array([0, 0, 1], F32)
        Hv = Hv / np.linalg.norm(Hv, axis=-1, keepdims=True)
        ndh = np.clip((n * Hv).sum(-1), 0, 1)
        sp = shine * (gloss + 8) / 8 * ndh ** gloss * ndl
        light = (L.power * atten * vis)[..., None] * L.color
        out = out + diff_col * ndl[..., None] * light + shine_col * sp[..., None] * light
    # environment reflection
    nz = n[..., 2:3]
    R = 2 * nz * n - np.array([0, 0, 1], F32)
    env = (env_fn or studio_env)(R)
    fres = 0.04 + 0.96 * (1 - np.clip(nz[..., 0], 0, 1)) ** 5
    refl = np.clip(metal * 0.9 + (1 - metal) * fres * shine * 2.0, 0, 1)
    out = out + shine_col * env * (refl * ao)[..., None] * env_strength
    if softbox is not None:
        # a large light panel hanging above the set at height z: glossy
        # surfaces mirror it where their reflected ray meets its plane
        z, radiance = softbox
        t = (z - h) / np.maximum(R[..., 2], 0.05)
        px = g.U + R[..., 0] * t
        py = g.V + R[..., 1] * t
        out = out + shine_col * (radiance(px, py) * refl * ao)[..., None] * (R[..., 2] > 0.05)[..., None]
    if emissive is not None:
        out = out + emissive
    return out.astype(F32)


# ------------------------------------------------------------ colour & output
def srgb(c):
    """Linear RGB to 8-bit sRGB with a gentle filmic shoulder."""
    c = np.maximum(c, 0)
    c = c / (1 + 0.15 * c)  # soft roll-off of highlights
    c = np.where(c <= 0.0031308, 12.92 * c, 1.055 * np.power(c, 1 / 2.4) - 0.055)
    return np.clip(c * 255 + 0.5, 0, 255).astype(np.uint8)


def lin(rgb255):
    c = np.asarray(rgb255, F32) / 255.0
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4).astype(F32)


def save_rgba(path, rgb_lin, alpha, optimize=True):
    rgb = srgb(rgb_lin)
    a = np.clip(alpha * 255 + 0.5, 0, 255).astype(np.uint8)
    # fully transparent pixels carry no colour: keeps PNGs small and clean
    rgb[a == 0] = 0
    im = Image.fromarray(np.dstack([rgb, a]), "RGBA")
    save_atomic(im, path, optimize=optimize)
    return im


def save_jpg(path, rgb_lin, quality=90):
    im = Image.fromarray(srgb(rgb_lin), "RGB")
    save_atomic(im, path, quality=quality, optimize=True, subsampling=0 if quality >= 95 else 2)
    return im


def save_atomic(im, path, **kw):
    """Write next to the target and rename, so readers never see half a file."""
    base, ext = os.path.splitext(path)
    tmp = base + ".tmp" + ext
    im.save(tmp, **kw)
    os.replace(tmp, path)


def grain(shape, seed, amount=0.012):
    """Fine photographic grain to keep large areas from looking synthetic."""
    rng = np.random.default_rng(seed)
    return (rng.standard_normal(shape).astype(F32) * amount)


class Scene:
    """Layered material maps; later layers cover earlier ones by coverage."""

    def __init__(self, g, alb=(0, 0, 0), shine=0.2, gloss=20.0):
        self.g = g
        self.h = g.zeros()
        self.alb = g.full(lin(alb))
        self.metal = g.zeros()
        self.shine = g.zeros() + shine
        self.gloss = g.zeros() + gloss
        self.emis = g.zeros(3)

    def put(self, cov, h=None, alb=None, metal=0.0, shine=None, gloss=None, h_mode="set"):
        c = cov
        if h is not None:
            if h_mode == "set":
                self.h = self.h + (h - self.h) * c
            elif h_mode == "add":
                self.h = self.h + h * c
        if alb is not None:
            a = np.asarray(alb, F32)
            if a.ndim == 1:
                a = lin(a) if a.max() > 1.0 else a
            self.alb = lerp(self.alb, a, c)
        self.metal = self.metal + (np.asarray(metal, F32) - self.metal) * c
        if shine is not None:
            self.shine = self.shine + (np.asarray(shine, F32) - self.shine) * c
        if gloss is not None:
            self.gloss = self.gloss + (np.asarray(gloss, F32) - self.gloss) * c

    def ink(self, cov, color, shine=None, gloss=None):
        """Print onto the surface (no height change)."""
        self.put(cov, None, color, 0.0, shine, gloss)

    def render(self, lights, **kw):  # noqa: D102
        return shade(self.g, self.h, self.alb, lights, metal=self.metal, shine=self.shine,
                     gloss=self.gloss, emissive=self.emis, **kw)


def depth_blur(rgb, far_mask, sigma_px):
    """Soften what lies behind the subject, as a lens focused on it would."""
    m = blur(far_mask.astype(F32), sigma_px * 0.7)[..., None]
    return (rgb * (1 - m) + blur(rgb, sigma_px) * m).astype(F32)


def bloom(rgb, sigma_px, amount=0.25, threshold=0.8):
    """A little glow around the brightest highlights."""
    hi = np.maximum(rgb - threshold, 0)
    return (rgb + blur(hi, sigma_px) * amount).astype(F32)
