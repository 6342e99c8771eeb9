#!/usr/bin/env python3
"""Draws the demo screen's pictures: the background image and the demo atlas with its XML.

Plain shapes only, smoothed by sampling each pixel 4 x 4 times. Run from the repository root:
    python3 data/make_demo_art.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 4


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, pixels):
    """pixels: a list of rows, each a list of (r, g, b, a)."""
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in pixels)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
                  + chunk(b"IEND", b""))


def coverage(inside, x, y):
    """Share of the pixel (x, y) for which inside(px, py) holds."""
    hits = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            if inside(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES):
                hits += 1
    return hits / (SAMPLES * SAMPLES)


def rounded_rect(width, height, radius, inset=0.0):
    def inside(px, py):
        left, top = inset, inset
        right, bottom = width - inset, height - inset
        r = max(radius - inset, 0.0)
        if not (left <= px <= right and top <= py <= bottom):
            return False
        cx = min(max(px, left + r), right - r)
        cy = min(max(py, top + r), bottom - r)
        return (px - cx) ** 2 + (py - cy) ** 2 <= r * r
    return inside


def star(cx, cy, outer, inner, points=5):
    corners = []
    for i in range(points * 2):
        angle = -math.pi / 2 + i * math.pi / points
        radius = outer if i % 2 == 0 else inner
        corners.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))

    def inside(px, py):
        # Even-odd rule over the outline.
        result = False
        j = len(corners) - 1
        for i, (xi, yi) in enumerate(corners):
            xj, yj = corners[j]
            if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def circle(cx, cy, radius):
    return lambda px, py: (px - cx) ** 2 + (py - cy) ** 2 <= radius * radius


def blend(under, colour, share):
    """colour (r, g, b) at share coverage over under (r, g, b, a), premultiplying as 'over' does."""
    r, g, b, a = under
    alpha = share
    out_a = alpha + a / 255 * (1 - alpha)
    if out_a == 0:
        return (0, 0, 0, 0)
    mix = [(c * alpha + u * a / 255 * (1 - alpha)) / out_a for c, u in zip(colour, (r, g, b))]
    return tuple(int(round(v)) for v in mix) + (int(round(out_a * 255)),)


def layers(width, height, shapes):
    """shapes: (inside, (r, g, b)) painted in order over transparency."""
    pixels = []
    for y in range(height):
        row = []
        for x in range(width):
            pixel = (0, 0, 0, 0)
            for inside, colour in shapes:
                share = coverage(inside, x, y)
                if share > 0:
                    pixel = blend(pixel, colour, share)
            row.append(pixel)
        pixels.append(row)
    return pixels


def panel():
    """64 x 64: a cream panel with a brown rim and rounded corners (radius 16, inside a 24 corner)."""
    return layers(64, 64, [(rounded_rect(64, 64, 16), (110, 78, 50)),
                           (rounded_rect(64, 64, 16, 4), (250, 240, 218))])


def tile(colour, rim, size=56, pip=8):
    """size x size (56 for a whole piece): a rounded piece with a darker rim and a light pip in the
    middle; smaller sizes are the same piece scaled down, for the frames of a growing piece."""
    k = size / 56
    return layers(size, size, [(rounded_rect(size, size, 10 * k), rim),
                               (rounded_rect(size, size, 10 * k, 3 * k), colour),
                               (circle(size / 2, size / 2, pip * k), (255, 250, 240))])


def star_picture():
    """48 x 48: the trimmed part of a 64 x 64 star sprite."""
    return layers(48, 48, [(star(24, 25, 24, 10), (200, 110, 30)),
                           (star(24, 25, 19, 7.5), (252, 212, 64))])


def dot():
    return layers(32, 32, [(circle(16, 16, 15.5), (255, 255, 255))])


def background():
    """64 x 36, stretched over the whole screen: a blue gradient, lighter in the middle."""
    pixels = []
    for y in range(36):
        row = []
        for x in range(64):
            t = y / 35
            glow = max(0.0, 1 - math.hypot((x - 31.5) / 40, (y - 14) / 26))
            top, bottom = (44, 92, 128), (18, 30, 58)
            colour = [a + (b - a) * t + 40 * glow for a, b in zip(top, bottom)]
            row.append(tuple(min(255, int(round(c))) for c in colour) + (255,))
        pixels.append(row)
    return pixels


ORANGE, ORANGE_RIM = (240, 142, 60), (168, 84, 28)

# name, picture, (x, y) in the atlas, and for trimmed sprites (oX, oY, oW, oH).
# Sprites keep a 2-pixel transparent gutter so that linear filtering does not bleed between them.
SPRITES = [
    ("demo_panel", panel(), (2, 2), None),
    ("demo_tile_orange", tile(ORANGE, ORANGE_RIM), (70, 2), None),
    ("demo_tile_teal", tile((62, 182, 170), (26, 112, 104)), (130, 2), None),
    ("demo_tile_purple", tile((152, 96, 204), (92, 50, 138)), (190, 2), None),
    ("demo_star", star_picture(), (2, 70), (8, 8, 64, 64)),
    ("demo_dot", dot(), (54, 70), None),
    # The demo piece's sprite: a pulse of the pip for its looping "default" animation, and the piece
    # growing from small to whole (trimmed frames centred in the piece's 56 x 56) for "grow".
    ("demo_tile_orange_pulse", tile(ORANGE, ORANGE_RIM, pip=11), (90, 70), None),
    ("demo_tile_orange_grow1", tile(ORANGE, ORANGE_RIM, 20), (150, 70), (18, 18, 56, 56)),
    ("demo_tile_orange_grow2", tile(ORANGE, ORANGE_RIM, 32), (174, 70), (12, 12, 56, 56)),
    ("demo_tile_orange_grow3", tile(ORANGE, ORANGE_RIM, 44), (210, 70), (6, 6, 56, 56)),
]
ATLAS_W, ATLAS_H = 256, 128


def atlas():
    page = [[(0, 0, 0, 0)] * ATLAS_W for _ in range(ATLAS_H)]
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             "<!-- Written by data/make_demo_art.py; edit the script, not this file. -->",
             '<atlas imagePath="demo.png">']
    for name, picture, (left, top), trim in SPRITES:
        height, width = len(picture), len(picture[0])
        for y in range(height):
            page[top + y][left:left + width] = picture[y]
        attributes = f'n="{name}" x="{left}" y="{top}" w="{width}" h="{height}"'
        if trim:
            attributes += ' oX="%d" oY="%d" oW="%d" oH="%d"' % trim
        lines.append(f"  <sprite {attributes}/>")
    lines.append("</atlas>")
    write_png(os.path.join(HERE, "atlases", "demo.png"), ATLAS_W, ATLAS_H, page)
    with open(os.path.join(HERE, "atlases", "demo.xml"), "w") as out:
        out.write("\n".join(lines) + "\n")


os.makedirs(os.path.join(HERE, "atlases"), exist_ok=True)
os.makedirs(os.path.join(HERE, "images"), exist_ok=True)
atlas()
write_png(os.path.join(HERE, "images", "background.png"), 64, 36, background())
