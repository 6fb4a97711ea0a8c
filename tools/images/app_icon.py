"""The standalone program's two icons (resources/icons/vantor-512.png and
vantor-64.png): the amp head of the editor's page button on the dark tile of
the page buttons, with a warm pilot lamp, drawn as vector shapes at 4x and
reduced. Deterministic; Pillow from Debian's python3-pil.
"""
import os

from PIL import Image, ImageDraw, ImageFilter

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "resources", "icons")
SS = 4
FACE = (232, 226, 214, 255)
LAMP = (255, 150, 40, 255)


def draw(size):
    n = 200 * SS
    s = lambda v: [c * SS for c in v] if isinstance(v, (list, tuple)) else v * SS
    im = Image.new("RGBA", (n, n), (0, 0, 0, 0))

    # Tile: the page buttons' dark rounded square, with a soft top sheen.
    d = ImageDraw.Draw(im)
    d.rounded_rectangle(s([4, 4, 196, 196]), s(36), fill=(30, 30, 34, 255))
    sheen = Image.new("L", (n, n), 0)
    ImageDraw.Draw(sheen).rounded_rectangle(s([12, 10, 188, 96]), s(30), fill=40)
    white = Image.new("RGBA", (n, n), (255, 255, 255, 0))
    white.putalpha(sheen.filter(ImageFilter.GaussianBlur(10 * SS)))
    im.alpha_composite(white)
    d = ImageDraw.Draw(im)

    # Amp head: cabinet outline, handle, control row and knobs.
    d.rounded_rectangle(s([24, 58, 176, 152]), s(12), outline=FACE, width=s(10))
    d.rounded_rectangle(s([76, 40, 124, 58]), s(6), outline=FACE, width=s(8))
    d.line(s([38, 114, 162, 114]), fill=FACE, width=s(6))
    for i in range(5):
        x = 52 + i * 22
        d.ellipse(s([x - 7, 124, x + 7, 138]), fill=FACE)

    # Pilot lamp with its glow.
    glow = Image.new("L", (n, n), 0)
    ImageDraw.Draw(glow).ellipse(s([136, 72, 164, 100]), fill=200)
    orange = Image.new("RGBA", (n, n), LAMP[:3] + (0,))
    orange.putalpha(glow.filter(ImageFilter.GaussianBlur(6 * SS)))
    im.alpha_composite(orange)
    d = ImageDraw.Draw(im)
    d.ellipse(s([142, 78, 158, 94]), fill=LAMP)

    # A "V" grille across the face.
    d.line(s([46, 76, 70, 100, 94, 76]), fill=FACE, width=s(8), joint="curve")

    return im.resize((size, size), Image.LANCZOS)


def main():
    os.makedirs(OUT, exist_ok=True)
    for size in (512, 64):
        draw(size).save(os.path.join(OUT, "vantor-%d.png" % size), optimize=True)


if __name__ == "__main__":
    main()
