"""Page-button icons (four 400 x 200 strips: frame 0 grey = unselected,
frame 1 white = selected) and the "Quillon Audio" logo (500 x 250, with
transparency).

The icons are drawn as vector shapes at 4x and reduced; they sit on a dark
translucent rounded tile so they read on any page background.  The editor
draws them at 44 x 44 and adds its own white outline to the selected one.
"""
import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

sys.path.insert(0, os.path.dirname(__file__))
import shade as S

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "resources", "images")
SS = 4
GREY = (150, 150, 154, 255)
WHITE = (255, 255, 255, 255)


def tile(sel):
    n = 200 * SS
    im = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    top = (34, 34, 38, 200) if not sel else (48, 48, 54, 225)
    d.rounded_rectangle([6 * SS, 6 * SS, 194 * SS, 194 * SS], 28 * SS, fill=top)
    # faint top sheen
    sheen = Image.new("L", (n, n), 0)
    ImageDraw.Draw(sheen).rounded_rectangle([10 * SS, 10 * SS, 190 * SS, 100 * SS], 24 * SS, fill=28)
    white = Image.new("RGBA", (n, n), (255, 255, 255, 0))
    white.putalpha(sheen.filter(ImageFilter.GaussianBlur(10 * SS)))
    im.alpha_composite(white)
    return im, ImageDraw.Draw(im)


def s(v):
    return [c * SS for c in v] if isinstance(v, (list, tuple)) else v * SS


def icon_pedals(d, col):
    lw = s(9)
    d.rounded_rectangle(s([58, 34, 142, 166]), s(14), outline=col, width=lw)
    for x in (82, 118):
        d.ellipse(s([x - 11, 56, x + 11, 78]), outline=col, width=s(7))
    d.ellipse(s([100 - 4, 92, 100 + 4, 100]), fill=col)
    d.ellipse(s([100 - 17, 118, 100 + 17, 152]), outline=col, width=s(8))


def icon_amp(d, col):
    d.rounded_rectangle(s([28, 56, 172, 150]), s(10), outline=col, width=s(9))
    d.rounded_rectangle(s([78, 40, 122, 56]), s(5), outline=col, width=s(7))
    d.line(s([40, 112, 160, 112]), fill=col, width=s(6))
    for i in range(6):
        x = 52 + i * 19
        d.ellipse(s([x - 6, 124, x + 6, 136]), fill=col)
    for y in (74, 88):
        d.line(s([46, y, 154, y]), fill=col, width=s(3))


def icon_eq(d, col):
    levels = [120, 90, 70, 96, 130]
    for i, lv in enumerate(levels):
        x = 48 + i * 26
        d.line(s([x, 40, x, 160]), fill=col, width=s(6))
        d.rounded_rectangle(s([x - 11, lv - 8, x + 11, lv + 8]), s(4), fill=col)


def icon_cab(d, col):
    d.rounded_rectangle(s([40, 40, 160, 160]), s(10), outline=col, width=s(9))
    for cx in (76, 124):
        for cy in (76, 124):
            d.ellipse(s([cx - 19, cy - 19, cx + 19, cy + 19]), outline=col, width=s(7))
            d.ellipse(s([cx - 5, cy - 5, cx + 5, cy + 5]), fill=col)


def tabs():
    for name, fn in (("TabPedalsSpritesheet.png", icon_pedals), ("TabAmpSpritesheet.png", icon_amp),
                     ("TabEqSpritesheet.png", icon_eq), ("TabCabSpritesheet.png", icon_cab)):
        sheet = Image.new("RGBA", (400, 200), (0, 0, 0, 0))
        for f in (0, 1):
            im, d = tile(f)
            fn(d, WHITE if f else GREY)
            sheet.alpha_composite(im.resize((200, 200), Image.LANCZOS), (200 * f, 0))
        S.save_atomic(sheet, os.path.join(OUT, name), optimize=True)


def logo():
    n = 4
    W, H = 500 * n, 250 * n
    im = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    mask = Image.new("L", (W, H), 0)
    d = ImageDraw.Draw(mask)
    f1 = ImageFont.truetype(S.font_path("URWGothic-Demi.otf"), 84 * n)
    f2 = ImageFont.truetype(S.font_path("URWGothic-Book.otf"), 38 * n)
    # the quillon: a sword's cross-guard, a bar with scrolled ends and a
    # blade tip that splits the wordmark's two lines
    cy = 118 * n
    d.rounded_rectangle([130 * n, cy - 5 * n, 370 * n, cy + 5 * n], 5 * n, fill=255)
    for sx in (-1, 1):
        ex = 250 * n + sx * 186 * n
        d.ellipse([ex - 10 * n, cy - 10 * n, ex + 10 * n, cy + 10 * n], fill=255)
        d.polygon([(250 * n + sx * 120 * n, cy - 5 * n), (ex, cy - 3 * n), (ex, cy + 3 * n),
                   (250 * n + sx * 120 * n, cy + 5 * n)], fill=255)
    d.polygon([(235 * n, cy), (265 * n, cy), (250 * n, cy + 30 * n)], fill=255)
    d.ellipse([238 * n, cy - 12 * n, 262 * n, cy + 12 * n], fill=255)
    # word mark with tracking
    def spaced(text, font, y, track):
        widths = [font.getlength(c) for c in text]
        total = sum(widths) + track * (len(text) - 1)
        x = (W - total) / 2
        for c, w in zip(text, widths):
            d.text((x, y), c, font=font, fill=255, anchor="ls")
            x += w + track
    spaced("QUILLON", f1, 96 * n, 10 * n)
    spaced("AUDIO", f2, 178 * n, 30 * n)
    # silver gradient with a soft dark outline for legibility on light spots
    grad = np.linspace(255, 200, H)[:, None] * np.ones((1, W))
    rgb = np.dstack([grad, grad, grad * 1.02]).clip(0, 255).astype(np.uint8)
    fill = Image.fromarray(rgb, "RGB").convert("RGBA")
    fill.putalpha(mask)
    halo = mask.filter(ImageFilter.GaussianBlur(6 * n)).point(lambda v: int(v * 0.55))
    shadow = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    shadow.putalpha(halo)
    im.alpha_composite(shadow)
    im.alpha_composite(fill)
    S.save_atomic(im.resize((500, 250), Image.LANCZOS), os.path.join(OUT, "quillon-audio-logo.png"), optimize=True)


if __name__ == "__main__":
    tabs()
    logo()
