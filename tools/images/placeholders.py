"""Write a plain, valid stand-in for every catalogue image that is missing.

Only used so that resources/images/ always holds a complete set of the right
sizes while the real renders are being produced; the real generators
overwrite these files.
"""
import os
import sys
from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(__file__))
from catalogue import IMAGES

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "resources", "images")


def main(force=False):
    os.makedirs(OUT, exist_ok=True)
    for name, (w, h, frames, kind) in IMAGES.items():
        path = os.path.join(OUT, name)
        if os.path.exists(path) and not force:
            continue
        mode = "RGB" if kind == "jpg" else "RGBA"
        im = Image.new(mode, (w, h), (40, 40, 44) if kind == "jpg" else (0, 0, 0, 0))
        d = ImageDraw.Draw(im)
        fw = w // frames
        for f in range(frames):
            x = f * fw
            col = (90 + (120 * f) // max(1, frames - 1),) * 3 + ((255,) if mode == "RGBA" else ())
            d.rectangle([x + 2, 2, x + fw - 3, h - 3], outline=col, width=2)
        if kind == "jpg":
            im.save(path, quality=90)
        else:
            im.save(path, optimize=True)


if __name__ == "__main__":
    main("--force" in sys.argv)
