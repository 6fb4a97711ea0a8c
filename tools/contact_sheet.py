#!/usr/bin/python3
"""Contact sheet of every editor image: writes out/contact_sheet.png.

Single pictures are shown whole (scaled down to fit a cell), two-frame
strips with both frames, 120-frame strips with frames 0, 59 and 119.  Each
cell is labelled with the file name, its pixel size and whether that size
and frame layout match the catalogue.  Transparent images are shown over a
checkerboard.  Exit status 1 if any image is missing or has the wrong size.
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "images"))
from catalogue import IMAGES  # noqa: E402

ROOT = os.path.join(HERE, "..")
IMG = os.path.join(ROOT, "resources", "images")
OUT = os.path.join(ROOT, "out")
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
CELL_W, CELL_H, COLS = 620, 300, 4


def checker(w, h, s=10):
    im = Image.new("RGBA", (w, h), (96, 96, 100, 255))
    d = ImageDraw.Draw(im)
    for y in range(0, h, s):
        for x in range((y // s) % 2 * s, w, 2 * s):
            d.rectangle([x, y, x + s - 1, y + s - 1], fill=(120, 120, 124, 255))
    return im


def cell_image(name):
    w, h, frames, kind = IMAGES[name]
    path = os.path.join(IMG, name)
    if not os.path.exists(path):
        return None, "MISSING"
    im = Image.open(path)
    ok = im.size == (w, h) and (kind != "jpg" or im.format == "JPEG") and (kind != "png" or im.format == "PNG")
    im = im.convert("RGBA")
    fw = w // frames
    if frames == 1:
        parts = [im]
    elif frames == 2:
        parts = [im.crop((0, 0, fw, h)), im.crop((fw, 0, 2 * fw, h))]
    else:
        parts = [im.crop((k * fw, 0, (k + 1) * fw, h)) for k in (0, 59, 119)]
    gap = 8
    tw = sum(p.width for p in parts) + gap * (len(parts) - 1)
    th = max(p.height for p in parts)
    s = min((CELL_W - 20) / tw, (CELL_H - 40) / th, 3.0)
    row = checker(int(tw * s) + 1, int(th * s) + 1)
    x = 0
    for p in parts:
        q = p.resize((max(1, int(p.width * s)), max(1, int(p.height * s))), Image.LANCZOS)
        row.alpha_composite(q, (x, 0))
        x += q.width + int(gap * s)
    size = os.path.getsize(path)
    label = "%s  %dx%d  %.0f kB  %s" % (name, im.width, im.height, size / 1024, "ok" if ok else "WRONG SIZE/KIND")
    return row, label


def main():
    names = list(IMAGES)
    rows = (len(names) + COLS - 1) // COLS
    sheet = Image.new("RGBA", (COLS * CELL_W, rows * CELL_H), (30, 30, 32, 255))
    d = ImageDraw.Draw(sheet)
    f = ImageFont.truetype(FONT, 14)
    bad = 0
    total = 0
    for i, n in enumerate(names):
        cx, cy = (i % COLS) * CELL_W, (i // COLS) * CELL_H
        im, label = cell_image(n)
        if im is None or "WRONG" in label:
            bad += 1
        if im is not None:
            sheet.alpha_composite(im, (cx + 10, cy + 30))
            total += os.path.getsize(os.path.join(IMG, n))
        d.text((cx + 10, cy + 8), label, font=f, fill=(255, 255, 255, 255) if "ok" in label else (255, 90, 80, 255))
    os.makedirs(OUT, exist_ok=True)
    sheet.convert("RGB").save(os.path.join(OUT, "contact_sheet.png"))
    print("images: %d, problems: %d, total %.2f MB" % (len(names), bad, total / 1e6))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
