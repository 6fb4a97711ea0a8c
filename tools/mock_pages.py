#!/usr/bin/python3
"""Compose mock screenshots of the four editor pages at 1300 x 650.

Each mock scales the page background to the editor size and draws the
filmstrip frames and images where the editor places its controls (the
positions come from tools/images/layout.py), plus grey boxes for the stock
controls (preset panel, level sections, loader panels).  Used to check that
the pictures line up with the controls.  Writes out/mock_amp.png,
out/mock_pedals.png, out/mock_eq.png and out/mock_cab.png.

Usage: tools/mock_pages.py [frame]   (knob/slider frame to show, default 59)
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "images"))
import layout as L  # noqa: E402

ROOT = os.path.join(HERE, "..")
IMG = os.path.join(ROOT, "resources", "images")
OUT = os.path.join(ROOT, "out")
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def load(name):
    return Image.open(os.path.join(IMG, name)).convert("RGBA")


def frame(im, n, k):
    fw = im.width // n
    return im.crop((k * fw, 0, (k + 1) * fw, im.height))


def put(dst, im, b, keep_aspect=False):
    x, y, w, h = [int(v) for v in b]
    if keep_aspect:
        s = min(w / im.width, h / im.height)
        nw, nh = max(1, round(im.width * s)), max(1, round(im.height * s))
        dst.alpha_composite(im.resize((nw, nh), Image.LANCZOS), (x + (w - nw) // 2, y + (h - nh) // 2))
    else:
        dst.alpha_composite(im.resize((w, h), Image.LANCZOS), (x, y))


def shell(page, sel):
    d = ImageDraw.Draw(page)
    f = ImageFont.truetype(FONT, 14)
    for key, name in (("tab_pedals", "TabPedalsSpritesheet.png"), ("tab_amp", "TabAmpSpritesheet.png"),
                      ("tab_eq", "TabEqSpritesheet.png"), ("tab_cab", "TabCabSpritesheet.png")):
        on = 1 if key == sel else 0
        put(page, frame(load(name), 2, on), L.SHELL[key])
        if on:
            x, y, w, h = L.SHELL[key]
            d.rounded_rectangle([x, y, x + w - 1, y + h - 1], 6, outline=(255, 255, 255, 255), width=3)
    x, y, w, h = L.SHELL["preset_panel"]
    ov = Image.new("RGBA", page.size, (0, 0, 0, 0))
    od = ImageDraw.Draw(ov)
    od.rectangle([x, y, x + w, y + h], fill=(0, 0, 0, 128))
    for key in ("input_level", "output_level"):
        x, y, w, h = L.SHELL[key]
        od.ellipse([x + 15, y + 45, x + 67, y + 97], fill=(0, 0, 0, 128), outline=(255, 255, 255, 255), width=2)
        od.rectangle([x + 34, y + 140, x + 39, y + h], fill=(85, 85, 85, 128))
        od.rectangle([x + 44, y + 140, x + 49, y + h], fill=(85, 85, 85, 128))
    page.alpha_composite(ov)
    d = ImageDraw.Draw(page)
    d.text((L.SHELL["preset_panel"][0] + 10, 32), "Default", font=f, fill=(255, 255, 255, 255))
    d.text((22, 14), "Input", font=f, fill=(255, 255, 255, 255))
    d.text((1212, 14), "Output", font=f, fill=(255, 255, 255, 255))
    x, y, w, h = L.SHELL["stereo"]
    d.text((x + 8, y + 10), "Stereo Off", font=f, fill=(255, 255, 255, 255))
    d.rounded_rectangle([x + 12, y + 40, x + 68, y + 68], 14, fill=(0, 0, 0, 255), outline=(255, 255, 255, 255), width=3)
    put(page, load("quillon-audio-logo.png"), L.SHELL["logo"], keep_aspect=True)
    vx, vy, vw, vh = L.SHELL["version"]
    d.text((vx + vw / 2, vy + vh / 2), "Vantor 1.0.0", font=f, fill=(255, 255, 255, 255), anchor="mm")


def bg(name):
    return load(name).resize((L.W, L.H), Image.LANCZOS)


def mock_amp(k):
    page = bg("VantorDefault.jpg")
    knob = load("knob-jcm-spritesheet.png")
    for n, b in L.AMP["knobs"].items():
        put(page, frame(knob, 120, k), b)
    put(page, load("TheBeastGateOpen.png" if k > 60 else "TheBeastGateClosed.png"), L.AMP["lamp"], keep_aspect=True)
    put(page, frame(load("Power-Standby-Spritesheet.png"), 2, 1 if k > 60 else 0), L.AMP["power"])
    shell(page, "tab_amp")
    return page


def mock_pedals(k):
    page = bg("VantorPedalsDefault.jpg")
    on = k > 60
    for ped, loc, body, strip, n in ((L.HOWLER, L.HOWLER_LOCAL, "TheHowler-Default.png" if on else "TheHowler-Bypass.png", None, None),
                                     (L.TS808, L.TS808_LOCAL, "ts808-on.png" if on else "ts808-off.png", "knob-ts808-spritesheet.png", "ts808-bypass-spritesheet.png"),
                                     (L.TWEAKER, L.TWEAKER_LOCAL, "tweaker-body-on.png" if on else "tweaker-body-off.png", "knob-round-spritesheet.png", "FootSwitch.png")):
        px, py, pw, ph = ped
        put(page, load(body), ped)
        if strip:
            ks = load(strip)
            for kn, b in loc["knobs"].items():
                put(page, frame(ks, 120, k), (px + b[0], py + b[1], b[2], b[3]))
        fs = load(n or "FootSwitch.png")
        b = loc["footswitch"]
        put(page, frame(fs, 2, 0), (px + b[0], py + b[1], b[2], b[3]))
        if ped == L.HOWLER:
            d = ImageDraw.Draw(page)
            f = ImageFont.truetype(FONT, 15)
            mx, my, mw, mh = loc["mix_label"]
            d.text((px + mx + mw / 2, py + my + mh / 2), "Mix", font=f, fill=(255, 255, 255, 255), anchor="mm")
            cx, cy = loc["mix_rotary_centre"]
            r = loc["mix_rotary_radius"]
            d.ellipse([px + cx - r, py + cy - r, px + cx + r, py + cy + r], outline=(255, 255, 255, 255), width=2)
            tx, ty, tw, th = loc["mix_textbox"]
            d.text((px + tx + tw / 2, py + ty + th / 2), "50.0 %", font=f, fill=(255, 255, 255, 255), anchor="mm")
    shell(page, "tab_pedals")
    return page


def mock_eq(k):
    page = bg("VantorEQDefault.jpg")
    ux, uy, uw, uh = L.EQ["unit"]
    put(page, load("EqBackground.png"), L.EQ["unit"])
    on = k > 30
    b = L.EQ["power"]
    put(page, frame(load("PowerToggleSpritesheet.png"), 2, 1 if on else 0), (ux + b[0], uy + b[1], b[2], b[3]))
    strip = load("SliderEqActiveSpritesheet.png" if on else "SliderEqInactiveSpritesheet.png")
    d = ImageDraw.Draw(page)
    f = ImageFont.truetype(FONT, 13)
    sx, sy, sw, sh = L.EQ["inner"]["strip"]
    lx, ly, lw, lh = L.EQ["inner"]["label"]
    for i, b in enumerate(L.EQ["sliders"]):
        x, y = ux + b[0], uy + b[1]
        kk = (k + i * 13) % 120
        put(page, frame(strip, 120, kk), (x + sx, y + sy, sw, sh))
        v = -15 + 30 * kk / 119
        d.text((x + b[2] / 2, y + 12), "%.2f dB" % v, font=ImageFont.truetype(FONT, 10), fill=(255, 255, 255, 255), anchor="mm")
        d.text((x + lx + 2, y + ly + lh - 2), L.EQ_BANDS[i], font=f, fill=(255, 255, 255, 255), anchor="ls")
    shell(page, "tab_eq")
    return page


def mock_cab(k):
    page = bg("VantorCabinetDefault.jpg")
    ov = Image.new("RGBA", page.size, (0, 0, 0, 0))
    od = ImageDraw.Draw(ov)
    f = ImageFont.truetype(FONT, 13)
    on = k > 60
    pol = load("polarity-switch-spritesheet.png")
    sw = load("ir-loader-switch-spritesheet.png")
    for side in ("left_ctl", "right_ctl"):
        c = L.CAB[side]
        for key in ("menu", "prev", "next"):
            x, y, w, h = c[key]
            od.rectangle([x, y, x + w, y + h], fill=(0, 0, 0, 128))
        x, y, w, h = c["level"]
        od.ellipse([x + 14, y + 14, x + 50, y + 50], fill=(0, 0, 0, 128), outline=(255, 255, 255, 255), width=2)
        page.alpha_composite(ov)
        ov = Image.new("RGBA", page.size, (0, 0, 0, 0))
        od = ImageDraw.Draw(ov)
        d = ImageDraw.Draw(page)
        x, y, w, h = c["menu"]
        d.text((x + 6, y + 16), "WattAReign", font=f, fill=(255, 255, 255, 255), anchor="lm")
        for key, t in (("prev", "<"), ("next", ">")):
            x, y, w, h = c[key]
            d.text((x + w / 2, y + h / 2), t, font=f, fill=(255, 255, 255, 255), anchor="mm")
        x, y, w, h = c["level"]
        d.text((x + w / 2, y + 85), "0.0 dB", font=f, fill=(255, 255, 255, 255), anchor="mm")
        put(page, frame(pol, 2, 1 if on else 0), c["polarity"])
        put(page, frame(sw, 2, 1 if on else 0), c["onoff"])
    shell(page, "tab_cab")
    return page


def main():
    k = int(sys.argv[1]) if len(sys.argv) > 1 else 59
    os.makedirs(OUT, exist_ok=True)
    for name, fn in (("amp", mock_amp), ("pedals", mock_pedals), ("eq", mock_eq), ("cab", mock_cab)):
        fn(k).convert("RGB").save(os.path.join(OUT, "mock_%s.png" % name))


if __name__ == "__main__":
    main()
