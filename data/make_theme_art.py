#!/usr/bin/env python3
"""Draws the "flat" theme and the board's effects.

Every picture is an SVG drawing made here and rendered by rsvg-convert (librsvg2-bin); the numbers
are set in Clear Sans Medium (fonts-clear-sans) through fontconfig. Writes, from the repository root:
    python3 data/make_theme_art.py

- data/atlases/theme_flat.xml + .png: pieces 2..8192, their target markers, the special pieces, the
  overlays (crate, ice, chains, blocked cell), the empty cell and the board panel. Atlases live
  where the engine reads them (data/atlases/); a screen loads this one (e.g. through the preload
  list entry "atlas:theme_flat.xml") before it makes pieces.
- data/themes/flat/pieces/<V>.sprite.xml, t<V>.sprite.xml, lock/key/in/yan.sprite.xml,
  data/themes/flat/{crate,ice,lock,block}.sprite.xml and data/pieces/bad.sprite.xml.
- data/themes/flat/backgrounds/1.xml and 1.png, the default background.
- data/atlases/effects.xml + .png and the effect files data/effects/*.xml with their action files
  data/effects/actions/*.xml. The atlas also holds the hammer's rings and the "on" marks of the
  level editor's check box and choices.

The piece colours are checked before anything is drawn (python3 data/make_theme_art.py --check
checks only): any two differ by at least 15 in CIEDE2000, and every number keeps a contrast of at
least 3:1 against its tile.

A piece picture is a 160 x 160 box (the cell) with the tile, 144 wide, in its middle and a soft
shadow below it: the transparent rim is the gap between neighbouring tiles. The theme's frames are
named after the picture paths of the theme ("data/themes/flat/gfx/pieces/0002.png", ...), so that a
screen asking for a piece's picture by path finds the atlas frame. The frames of the "grow" and
"merge" animations reuse the same pixels with a different logical box ("...0002.png@108" is the
tile drawn at 108 %): the sprite stretches every frame to the piece's size, so a smaller box shows
the tile larger.

A rerun writes the same bytes.
"""
import math
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ATLASES = os.path.join(HERE, "atlases")
THEME = os.path.join(HERE, "themes", "flat")
EFFECTS = os.path.join(HERE, "effects")
FONT_FAMILY = "Clear Sans Medium"
FONT_FILE = "ClearSans-Medium.ttf"

BOX = 160          # a cell's picture
TILE = 144         # the tile inside it
INSET = (BOX - TILE) / 2
RADIUS = TILE * 0.12
GUTTER = 2         # transparent pixels between atlas sprites, so that filtering does not bleed

# A path through the hue wheel, light for small values and richer for large ones. Any two of them
# differ by at least MIN_COLOUR_DIFFERENCE in CIEDE2000 (checked before anything is drawn), so that
# neighbouring values never look alike.
VALUE_COLOURS = {
    2: "#FDF7DB", 4: "#F9CCAC", 8: "#FEB23C", 16: "#FF9155", 32: "#F94E3B", 64: "#FE1A68",
    128: "#F3DD6A", 256: "#A8D768", 512: "#6CC4A1", 1024: "#4EA8DE", 2048: "#4C61C3",
    4096: "#9D4EDD", 8192: "#DA4DAC",
}
MIN_COLOUR_DIFFERENCE = 15
MIN_TEXT_CONTRAST = 3
DARK_TEXT = "#3B3340"
LIGHT_TEXT = "#FFFFFF"
BOARD = "#2F3B55"
CELL = "#3E4C6B"

# Sizes of the pops, in per cent of the tile: the new piece grows in and overshoots a little, the
# merged piece swells and settles.
GROW = [(50, 0.035), (78, 0.035), (100, 0.035), (108, 0.04), (100, 0.04)]
MERGE = [(108, 0.04), (114, 0.04), (106, 0.04), (100, 0.04)]


# --- Colour checks --------------------------------------------------------------------------------------

def srgb_channels(colour):
    return [int(colour[i:i + 2], 16) / 255 for i in (1, 3, 5)]


def linear(channel):
    return channel / 12.92 if channel <= 0.04045 else ((channel + 0.055) / 1.055) ** 2.4


def relative_luminance(colour):
    r, g, b = (linear(c) for c in srgb_channels(colour))
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(first, second):
    """The WCAG contrast ratio of two colours."""
    high, low = sorted((relative_luminance(first), relative_luminance(second)), reverse=True)
    return (high + 0.05) / (low + 0.05)


def cielab(colour):
    """sRGB to CIE L*a*b* under D65."""
    r, g, b = (linear(c) for c in srgb_channels(colour))
    x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047
    y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b
    z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883

    def f(t):
        return t ** (1 / 3) if t > 216 / 24389 else (24389 / 27 * t + 16) / 116
    fx, fy, fz = f(x), f(y), f(z)
    return 116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)


def ciede2000(lab1, lab2):
    """The CIEDE2000 colour difference (Sharma, Wu and Dalal's formulation), with kL = kC = kH = 1."""
    l1, a1, b1 = lab1
    l2, a2, b2 = lab2
    c_mean = (math.hypot(a1, b1) + math.hypot(a2, b2)) / 2
    g = 0.5 * (1 - math.sqrt(c_mean ** 7 / (c_mean ** 7 + 25 ** 7)))
    a1, a2 = a1 * (1 + g), a2 * (1 + g)
    c1, c2 = math.hypot(a1, b1), math.hypot(a2, b2)
    h1 = math.degrees(math.atan2(b1, a1)) % 360
    h2 = math.degrees(math.atan2(b2, a2)) % 360
    dl, dc = l2 - l1, c2 - c1
    dh = 0.0
    if c1 * c2 != 0:
        dh = h2 - h1
        if dh > 180:
            dh -= 360
        elif dh < -180:
            dh += 360
    dh_big = 2 * math.sqrt(c1 * c2) * math.sin(math.radians(dh / 2))
    l_mean, c_mean = (l1 + l2) / 2, (c1 + c2) / 2
    if c1 * c2 == 0:
        h_mean = h1 + h2
    elif abs(h1 - h2) <= 180:
        h_mean = (h1 + h2) / 2
    elif h1 + h2 < 360:
        h_mean = (h1 + h2 + 360) / 2
    else:
        h_mean = (h1 + h2 - 360) / 2
    t = (1 - 0.17 * math.cos(math.radians(h_mean - 30)) + 0.24 * math.cos(math.radians(2 * h_mean))
         + 0.32 * math.cos(math.radians(3 * h_mean + 6)) - 0.20 * math.cos(math.radians(4 * h_mean - 63)))
    rotation = 30 * math.exp(-((h_mean - 275) / 25) ** 2)
    rc = 2 * math.sqrt(c_mean ** 7 / (c_mean ** 7 + 25 ** 7))
    sl = 1 + 0.015 * (l_mean - 50) ** 2 / math.sqrt(20 + (l_mean - 50) ** 2)
    sc = 1 + 0.045 * c_mean
    sh = 1 + 0.015 * c_mean * t
    rt = -math.sin(math.radians(2 * rotation)) * rc
    return math.sqrt((dl / sl) ** 2 + (dc / sc) ** 2 + (dh_big / sh) ** 2 + rt * (dc / sc) * (dh_big / sh))


# Pairs from Sharma, Wu and Dalal's test data, with their published differences: a wrong formula
# must not pass the palette.
CIEDE2000_REFERENCE = [
    ((50, 2.6772, -79.7751), (50, 0, -82.7485), 2.0425),
    ((50, -1.3802, -84.2814), (50, 0, -82.7485), 1.0000),
    ((50, 0, 0), (50, -1, 2), 2.3669),
    ((50, 2.5, 0), (73, 25, -18), 27.1492),
    ((2.0776, 0.0795, -1.1350), (0.9033, -0.0636, -0.5514), 0.9082),
    ((90.8027, -2.0831, 1.4410), (91.1528, -1.6435, 0.0447), 1.4441),
]


def piece_text_colour(value):
    return DARK_TEXT if value <= 1024 else LIGHT_TEXT


def check_colours():
    """Refuses a palette whose piece colours come too close to each other or to their numbers."""
    for lab1, lab2, expected in CIEDE2000_REFERENCE:
        got = ciede2000(lab1, lab2)
        if abs(got - expected) > 1e-4:
            sys.exit(f"CIEDE2000 of {lab1} and {lab2} gives {got:.4f}, not {expected}")
    problems = []
    values = sorted(VALUE_COLOURS)
    for i, first in enumerate(values):
        for second in values[i + 1:]:
            difference = ciede2000(cielab(VALUE_COLOURS[first]), cielab(VALUE_COLOURS[second]))
            if difference < MIN_COLOUR_DIFFERENCE:
                problems.append(f"pieces {first} and {second} differ by {difference:.1f} in CIEDE2000"
                                f" (at least {MIN_COLOUR_DIFFERENCE} wanted)")
    for value in values:
        ratio = contrast(VALUE_COLOURS[value], piece_text_colour(value))
        if ratio < MIN_TEXT_CONTRAST:
            problems.append(f"the number on piece {value} has a contrast of {ratio:.2f}"
                            f" (at least {MIN_TEXT_CONTRAST} wanted)")
    if problems:
        sys.exit("piece colours:\n  " + "\n  ".join(problems))


def check_tools():
    try:
        subprocess.run(["rsvg-convert", "--version"], check=True, capture_output=True)
    except (OSError, subprocess.CalledProcessError):
        sys.exit("rsvg-convert is missing: install librsvg2-bin (scripts/install-deps.sh --assets)")
    found = subprocess.run(["fc-match", "-f", "%{file}", FONT_FAMILY], capture_output=True, text=True)
    if not found.stdout.endswith(FONT_FILE):
        sys.exit(f"fontconfig does not give {FONT_FILE} for \"{FONT_FAMILY}\" (it gives {found.stdout!r}):"
                 " install fonts-clear-sans")


def render(svg, width, height, path):
    with tempfile.NamedTemporaryFile("w", suffix=".svg", delete=False) as source:
        source.write(svg)
    try:
        subprocess.run(["rsvg-convert", "-w", str(width), "-h", str(height), "-o", path, source.name],
                       check=True)
    finally:
        os.unlink(source.name)


def svg_document(width, height, body, defs=""):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n<defs>\n{SHARED_DEFS}{defs}</defs>\n{body}</svg>\n')


SHARED_DEFS = """<filter id="shadow" x="-20%" y="-20%" width="140%" height="140%">
  <feGaussianBlur in="SourceAlpha" stdDeviation="2"/>
  <feOffset dy="2.5" result="blur"/>
  <feComponentTransfer><feFuncA type="linear" slope="0.25"/></feComponentTransfer>
</filter>
<filter id="soft" x="-50%" y="-50%" width="200%" height="200%">
  <feGaussianBlur stdDeviation="3"/>
</filter>
<radialGradient id="glow">
  <stop offset="0" stop-color="#FFFFFF" stop-opacity="1"/>
  <stop offset="0.35" stop-color="#FFFFFF" stop-opacity="0.55"/>
  <stop offset="1" stop-color="#FFFFFF" stop-opacity="0"/>
</radialGradient>
<linearGradient id="streak" x1="0" x2="1" y1="0" y2="0">
  <stop offset="0" stop-color="#FFFFFF" stop-opacity="0"/>
  <stop offset="0.7" stop-color="#FFFFFF" stop-opacity="0.8"/>
  <stop offset="1" stop-color="#FFFFFF" stop-opacity="0"/>
</linearGradient>
<linearGradient id="sky" x1="0" x2="0" y1="0" y2="1">
  <stop offset="0" stop-color="#27406B"/>
  <stop offset="1" stop-color="#121C33"/>
</linearGradient>
"""


# --- Piece pictures: each a function giving SVG in a BOX x BOX square -------------------------------

def tile_rect(fill, extra=""):
    return (f'<rect x="{INSET}" y="{INSET}" width="{TILE}" height="{TILE}" rx="{RADIUS:.2f}" '
            f'fill="{fill}" {extra}/>')


def shadowed_tile(fill):
    return f'<g filter="url(#shadow)">{tile_rect("#000")}</g>\n{tile_rect(fill)}\n'


def digits_size(text):
    return {1: 76, 2: 68, 3: 56, 4: 45}[len(text)]


def number_text(text, fill, stroke=None):
    size = digits_size(text)
    # Clear Sans' figures stand 0.71 em tall on the baseline: half of that below the middle.
    baseline = BOX / 2 + size * 0.355
    paint = f'fill="{fill}"' if stroke is None else f'fill="none" stroke="{stroke}" stroke-width="2.5" stroke-linejoin="round"'
    return (f'<text x="{BOX / 2}" y="{baseline:.2f}" font-family="{FONT_FAMILY}" font-size="{size}" '
            f'text-anchor="middle" {paint}>{text}</text>\n')


def piece(value):
    return shadowed_tile(VALUE_COLOURS[value]) + number_text(str(value), piece_text_colour(value))


def lighter(colour, share):
    """colour mixed with share of white."""
    channels = [int(colour[i:i + 2], 16) for i in (1, 3, 5)]
    return "#" + "".join(f"{round(c + (255 - c) * share):02X}" for c in channels)


def target(value):
    # Lighter than the piece, so that the dark values still stand out on the dark board.
    colour = lighter(VALUE_COLOURS[value], 0.35)
    inset = INSET + 2
    side = TILE - 4
    return (f'<rect x="{inset}" y="{inset}" width="{side}" height="{side}" rx="{RADIUS - 2:.2f}" '
            f'fill="{colour}" fill-opacity="0.16" stroke="{colour}" stroke-width="3" '
            f'stroke-dasharray="12 8" stroke-linecap="round"/>\n' + number_text(str(value), "none", colour))


def bad():
    c = BOX / 2
    arm = 34
    return shadowed_tile("#3A3A40") + (
        f'<path d="M{c - arm},{c - arm} L{c + arm},{c + arm} M{c + arm},{c - arm} L{c - arm},{c + arm}" '
        f'stroke="#E8E2D8" stroke-width="16" stroke-linecap="round"/>\n')


SPECIAL_TILE = "#2E8F86"
SPECIAL_ICON = "#FBF1DE"


def lock_piece():
    c = BOX / 2
    return shadowed_tile(SPECIAL_TILE) + (
        f'<path d="M{c - 22},{c - 4} V{c - 22} a22,22 0 0 1 44,0 V{c - 4}" fill="none" '
        f'stroke="{SPECIAL_ICON}" stroke-width="11"/>\n'
        f'<rect x="{c - 36}" y="{c - 8}" width="72" height="54" rx="9" fill="{SPECIAL_ICON}"/>\n'
        f'<circle cx="{c}" cy="{c + 13}" r="7" fill="{SPECIAL_TILE}"/>\n'
        f'<rect x="{c - 3.5}" y="{c + 15}" width="7" height="18" rx="3" fill="{SPECIAL_TILE}"/>\n')


def key_piece():
    c = BOX / 2
    return shadowed_tile(SPECIAL_TILE) + (
        f'<g transform="rotate(-45 {c} {c})">'
        f'<circle cx="{c - 24}" cy="{c}" r="20" fill="none" stroke="{SPECIAL_ICON}" stroke-width="11"/>'
        f'<rect x="{c - 6}" y="{c - 5.5}" width="56" height="11" rx="4" fill="{SPECIAL_ICON}"/>'
        f'<rect x="{c + 26}" y="{c}" width="10" height="18" rx="3" fill="{SPECIAL_ICON}"/>'
        f'<rect x="{c + 40}" y="{c}" width="10" height="13" rx="3" fill="{SPECIAL_ICON}"/>'
        f'</g>\n')


def half_symbol(dark_half):
    """One half of the yin-yang sign, radius 46, the other half only outlined."""
    c = BOX / 2
    r = 46
    # The teardrop of the left (dark) half: the big left semicircle, then a small bulge out to the
    # right over the top half and a small cut in over the bottom half.
    drop = (f'M{c},{c - r} A{r},{r} 0 0 0 {c},{c + r} A{r / 2},{r / 2} 0 0 0 {c},{c} '
            f'A{r / 2},{r / 2} 0 0 1 {c},{c - r} Z')
    if dark_half:
        tile, ink, paper = "#F3EFE6", "#222226", "#F3EFE6"
        transform = ""
    else:
        tile, ink, paper = "#26262B", "#F3EFE6", "#26262B"
        transform = f' transform="rotate(180 {c} {c})"'
    eye_y = c + r / 2
    return shadowed_tile(tile) + (
        f'<circle cx="{c}" cy="{c}" r="{r}" fill="none" stroke="{ink}" stroke-width="2.5" stroke-opacity="0.4"/>\n'
        f'<g{transform}><path d="{drop}" fill="{ink}"/>'
        f'<circle cx="{c}" cy="{eye_y}" r="8" fill="{paper}"/></g>\n')


def crate():
    x0, y0 = INSET, INSET
    planks = []
    gap = 4
    height = (TILE - 3 * gap) / 4
    for i in range(4):
        y = y0 + i * (height + gap)
        shade = ["#B7814A", "#A87340", "#B57D45", "#A36E3C"][i]
        planks.append(f'<rect x="{x0}" y="{y:.2f}" width="{TILE}" height="{height:.2f}" fill="{shade}"/>')
        planks.append(f'<path d="M{x0 + 20},{y + height / 2:.2f} h36 M{x0 + 80},{y + height / 2 + 6:.2f} h40" '
                      f'stroke="#8A5A2E" stroke-width="2" stroke-linecap="round" opacity="0.6"/>')
    brace = (f'<path d="M{x0 + 14},{y0 + TILE - 14} L{x0 + TILE - 14},{y0 + 14}" stroke="#7E5129" '
             f'stroke-width="16" stroke-linecap="round"/>'
             f'<path d="M{x0 + 14},{y0 + TILE - 14} L{x0 + TILE - 14},{y0 + 14}" stroke="#C08A52" '
             f'stroke-width="10" stroke-linecap="round"/>')
    nails = "".join(f'<circle cx="{x}" cy="{y}" r="4.5" fill="#5C5F66"/><circle cx="{x - 1}" cy="{y - 1}" r="1.8" fill="#C9CDD4"/>'
                    for x in (x0 + 12, x0 + TILE - 12) for y in (y0 + 12, y0 + TILE - 12))
    rim = tile_rect("none", 'stroke="#6E4522" stroke-width="3"')
    return (f'<clipPath id="crateclip">{tile_rect("#000")}</clipPath>\n'
            f'<g opacity="0.85"><g clip-path="url(#crateclip)">{"".join(planks)}{brace}</g>'
            f'{rim}{nails}</g>\n')


# Where a piece's number stands in its picture (the widest and the tallest of its four sizes, with a
# margin): marks that an overlay draws over the piece stay out of it.
NUMBER_AREA = (26, 48, 134, 112)

# The ice's glints, in the tile's corners: (points relative to the tile's top left, width, opacity).
ICE_GLINTS = [
    ([(13, 40), (40, 13)], 6, 0.85),
    ([(13, 23), (23, 13)], 5, 0.85),
    ([(104, 131), (131, 104)], 5, 0.6),
    ([(124, 10), (116, 20), (123, 26), (117, 36)], 2, 0.6),
]


def distance_to_area(x, y, area):
    left, top, right, bottom = area
    return math.hypot(max(left - x, 0, x - right), max(top - y, 0, y - bottom))


def check_clear_of_number(name, polylines):
    """Refuses marks (points in the picture, width) that would cross a piece's number."""
    for points, width in polylines:
        for (ax, ay), (bx, by) in zip(points, points[1:]):
            for step in range(41):
                t = step / 40
                x, y = ax + (bx - ax) * t, ay + (by - ay) * t
                if distance_to_area(x, y, NUMBER_AREA) < width / 2:
                    sys.exit(f"{name}: a mark crosses the number at ({x:.0f}, {y:.0f})")


def ice():
    """Frost over the whole tile, thicker at the rim, and glints only in the corners, clear of the
    number."""
    x0, y0 = INSET, INSET
    check_clear_of_number("ice", [([(x0 + x, y0 + y) for x, y in points], width)
                                  for points, width, _ in ICE_GLINTS])
    glints = "".join(
        f'<path d="M{" L".join(f"{x0 + x},{y0 + y}" for x, y in points)}" fill="none" stroke="#FFFFFF" '
        f'stroke-opacity="{opacity}" stroke-width="{width}" stroke-linecap="round" stroke-linejoin="round"/>\n'
        for points, width, opacity in ICE_GLINTS)
    return (tile_rect("#8FE3F5", 'fill-opacity="0.28" stroke="#FFFFFF" stroke-opacity="0.75" stroke-width="3"') + "\n"
            f'<rect x="{x0 + 6}" y="{y0 + 6}" width="{TILE - 12}" height="{TILE - 12}" rx="{RADIUS - 5:.2f}" '
            f'fill="none" stroke="#D8F6FF" stroke-opacity="0.45" stroke-width="8"/>\n' + glints)


def chain_link(x, y, angle, vertical):
    w, h = (16, 28) if vertical else (28, 16)
    return (f'<g transform="translate({x:.2f} {y:.2f}) rotate({angle})">'
            f'<rect x="{-w / 2}" y="{-h / 2}" width="{w}" height="{h}" rx="8" fill="none" stroke="#3B3F47" stroke-width="8"/>'
            f'<rect x="{-w / 2}" y="{-h / 2}" width="{w}" height="{h}" rx="8" fill="none" stroke="#C9CED6" stroke-width="4.5"/>'
            f'</g>')


def chains():
    """Links all round the tile's rim, clear of the number, held by a padlock at the bottom."""
    links = []
    low, high = INSET + 10, INSET + TILE - 10
    count = 7
    step = (high - low) / (count - 1)
    for i in range(count):
        t = low + i * step
        across = i % 2 == 1
        links.append(chain_link(t, low, 0, across))
        links.append(chain_link(t, high, 0, across))
        if 0 < i < count - 1:
            links.append(chain_link(low, t, 90, across))
            links.append(chain_link(high, t, 90, across))
    c = BOX / 2
    y = high - 6
    padlock = (f'<path d="M{c - 10},{y} v-9 a10,10 0 0 1 20,0 v9" fill="none" stroke="#3B3F47" stroke-width="5"/>'
               f'<rect x="{c - 17}" y="{y - 2}" width="34" height="27" rx="6" fill="#E9C46A" stroke="#3B3F47" stroke-width="2.5"/>'
               f'<circle cx="{c}" cy="{y + 10}" r="4" fill="#3B3F47"/>')
    return "".join(links) + "\n" + padlock + "\n"


def block():
    x0, y0 = INSET, INSET
    return (f'<clipPath id="blockclip">{tile_rect("#000")}</clipPath>\n'
            f'{tile_rect("#1B2233")}\n'
            f'<g clip-path="url(#blockclip)">'
            # The recess: a dark rim along the top and left, a lighter lip along the bottom.
            f'<path d="M{x0},{y0 + TILE} V{y0} H{x0 + TILE}" fill="none" stroke="#0E1320" stroke-width="12" filter="url(#soft)"/>'
            f'<path d="M{x0 + 4},{y0 + TILE - 2} H{x0 + TILE - 2} V{y0 + 4}" fill="none" stroke="#4A5878" stroke-width="3"/>'
            f'<path d="M{x0 + 30},{y0 + 40} l22,10 l10,26 M{x0 + 62},{y0 + 76} l30,-8 M{x0 + 40},{y0 + 108} l26,-14 l30,16" '
            f'fill="none" stroke="#2C3650" stroke-width="3" stroke-linejoin="round" stroke-linecap="round"/>'
            f'</g>\n')


def empty_cell():
    return tile_rect(CELL) + "\n"


PANEL = 48  # the board panel, a nine-patch source with corners of 16


def board_panel():
    return f'<rect x="0" y="0" width="{PANEL}" height="{PANEL}" rx="16" fill="{BOARD}"/>\n'


# --- Atlas packing ------------------------------------------------------------------------------------

class Atlas:
    """Pictures placed on shelves, left to right, in the order they are added."""

    def __init__(self, name, width, height):
        self.name, self.width, self.height = name, width, height
        self.x, self.y, self.shelf = GUTTER, GUTTER, 0
        self.groups = []
        self.sprites = []

    def add(self, frame, svg, w, h, at=None):
        if at:
            return self.place(frame, svg, w, h, *at)
        if self.x + w + GUTTER > self.width:
            self.x, self.y, self.shelf = GUTTER, self.y + self.shelf + GUTTER, 0
        if self.y + h + GUTTER > self.height:
            sys.exit(f"atlas {self.name} is full at {frame}")
        left, top = self.place(frame, svg, w, h, self.x, self.y)
        self.x += w + GUTTER
        self.shelf = max(self.shelf, h)
        return left, top

    def place(self, frame, svg, w, h, left, top):
        self.groups.append(f'<g transform="translate({left} {top})">\n'
                           f'<svg width="{w}" height="{h}" viewBox="0 0 {w} {h}" overflow="hidden">\n{svg}</svg></g>\n')
        self.sprites.append((frame, left, top, w, h))
        return left, top

    def write(self, scaled=()):
        """scaled: (frame, base frame, per cent): extra sprites over the pixels of a base frame."""
        body = "".join(self.groups)
        render(svg_document(self.width, self.height, body), self.width, self.height,
               os.path.join(ATLASES, self.name + ".png"))
        places = {frame: (x, y, w, h) for frame, x, y, w, h in self.sprites}
        lines = ['<?xml version="1.0" encoding="UTF-8"?>',
                 "<!-- Written by data/make_theme_art.py; edit the script, not this file. -->",
                 f'<atlas imagePath="{self.name}.png">']
        for frame, x, y, w, h in self.sprites:
            lines.append(f'  <sprite n="{frame}" x="{x}" y="{y}" w="{w}" h="{h}"/>')
        for frame, base, percent in scaled:
            x, y, w, h = places[base]
            # The logical box shrinks (or grows) around the same pixels: stretched to the piece's
            # size, the pixels then show at percent of their usual size.
            full = w * 100 / percent
            offset = (full - w) / 2
            lines.append(f'  <sprite n="{frame}" x="{x}" y="{y}" w="{w}" h="{h}" oX="{number(offset)}" '
                         f'oY="{number(offset)}" oW="{number(full)}" oH="{number(full)}"/>')
        lines.append("</atlas>")
        write_text(os.path.join(ATLASES, self.name + ".xml"), "\n".join(lines) + "\n")


def number(value):
    text = f"{value:.3f}".rstrip("0").rstrip(".")
    return "0" if text == "-0" else text


def write_text(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write(text)


# --- The theme ---------------------------------------------------------------------------------------

GFX = "data/themes/flat/gfx/"


def sprite_file(path, name, frame, comment):
    def animation(anim_name, steps, loop):
        frames = "\n".join(f'      <frame filename="{frame if p == 100 else f"{frame}@{p}"}"/>' for p, _ in steps)
        # One frame time per animation: the steps of a pop are (nearly) even.
        time = sum(t for _, t in steps) / len(steps)
        return (f'    <animation name="{anim_name}" loop="{loop}" frame_time="{number(time)}">\n'
                f'{frames}\n    </animation>\n')
    text = ('<?xml version="1.0" encoding="UTF-8"?>\n'
            "<!-- Written by data/make_theme_art.py; edit the script, not this file. -->\n"
            f"<!-- {comment} Frames from data/atlases/theme_flat.xml, which has to be loaded first. -->\n"
            f'<sprite name="{name}" w="{BOX}" h="{BOX}">\n  <animations>\n'
            + animation("default", [(100, 1.0)], 1)
            + animation("grow", GROW, 0)
            + animation("merge", MERGE, 0)
            + "  </animations>\n</sprite>\n")
    write_text(os.path.join(HERE, "..", path), text)


def theme():
    atlas = Atlas("theme_flat", 1024, 1024)
    scaled = []
    sprites = []   # (sprite file, node name, frame, comment)

    def add(frame, svg, sprite_path=None, name=None, comment=""):
        atlas.add(frame, svg, BOX, BOX)
        if sprite_path:
            for p, _ in GROW + MERGE:
                if p != 100 and (f"{frame}@{p}", frame, p) not in scaled:
                    scaled.append((f"{frame}@{p}", frame, p))
            sprites.append((sprite_path, name, frame, comment))

    for value in VALUE_COLOURS:
        add(f"{GFX}pieces/{value:04d}.png", piece(value), f"data/themes/flat/pieces/{value}.sprite.xml",
            f"piece{value}", f"The piece of value {value}.")
    for value in VALUE_COLOURS:
        add(f"{GFX}pieces/t{value:04d}.png", target(value), f"data/themes/flat/pieces/t{value}.sprite.xml",
            "target", f"The marker of a cell that asks for the value {value}.")
    add(f"{GFX}pieces/bad.png", bad(), "data/pieces/bad.sprite.xml", "badPiece",
        "The bad piece, which never merges.")
    add(f"{GFX}pieces/lock.png", lock_piece(), "data/themes/flat/pieces/lock.sprite.xml", "lockPiece",
        "The lock piece, opened by a key.")
    add(f"{GFX}pieces/key.png", key_piece(), "data/themes/flat/pieces/key.sprite.xml", "keyPiece",
        "The key piece, which opens a lock.")
    add(f"{GFX}pieces/in.png", half_symbol(True), "data/themes/flat/pieces/in.sprite.xml", "yinPiece",
        "The yin piece, the dark half that joins a yang.")
    add(f"{GFX}pieces/yan.png", half_symbol(False), "data/themes/flat/pieces/yan.sprite.xml", "yangPiece",
        "The yang piece, the light half that joins a yin.")
    add(f"{GFX}crate.png", crate(), "data/themes/flat/crate.sprite.xml", "crate",
        "The crate over a piece, broken by a merge next to it.")
    add(f"{GFX}ice.png", ice(), "data/themes/flat/ice.sprite.xml", "ice",
        "The ice over a piece, broken by a merge next to it.")
    add(f"{GFX}chains.png", chains(), "data/themes/flat/lock.sprite.xml", "lock",
        "The chains over a locked piece.")
    add(f"{GFX}block.png", block(), "data/themes/flat/block.sprite.xml", "block",
        "A blocked cell, a recessed stone.")
    add(f"{GFX}cell.png", empty_cell())
    # In the strip that the six columns of cells leave free on the right.
    atlas.add(f"{GFX}board.png", board_panel(), PANEL, PANEL, at=(1024 - GUTTER - PANEL, GUTTER))
    atlas.write(scaled)
    for path, name, frame, comment in sprites:
        sprite_file(path, name, frame, comment)


def background():
    width, height = 96, 54
    body = (f'<rect width="{width}" height="{height}" fill="url(#sky)"/>\n'
            f'<circle cx="20" cy="12" r="18" fill="#3A5A8C" opacity="0.35" filter="url(#soft)"/>\n'
            f'<circle cx="80" cy="44" r="22" fill="#1E3A66" opacity="0.4" filter="url(#soft)"/>\n')
    render(svg_document(width, height, body), width, height, os.path.join(THEME, "backgrounds", "1.png"))
    write_text(os.path.join(THEME, "backgrounds", "1.xml"),
               "<!-- Written by data/make_theme_art.py: the default background, stretched over the screen. -->\n"
               '<container name="background" fillParent="1">\n'
               '  <image filename="data/themes/flat/backgrounds/1.png" fillParent="1"/>\n'
               "</container>\n")



# --- Effects -----------------------------------------------------------------------------------------
# Pictures are white (or nearly) where a tint suits several effects: a container's colour tints
# everything below it, while the action files only fade the alpha of white nodes. Every effect is
# centred on the point it is played at.

def fx_glow(size):
    return f'<circle cx="{size / 2}" cy="{size / 2}" r="{size / 2}" fill="url(#glow)"/>\n'


def fx_ring(size):
    return (f'<circle cx="{size / 2}" cy="{size / 2}" r="{size / 2 - 8}" fill="none" stroke="#FFFFFF" '
            f'stroke-width="6" filter="url(#soft)"/>\n'
            f'<circle cx="{size / 2}" cy="{size / 2}" r="{size / 2 - 8}" fill="none" stroke="#FFFFFF" stroke-width="3"/>\n')


def fx_spark(size):
    c = size / 2
    k = size * 0.09
    return (f'<path d="M{c},0 Q{c + k},{c - k} {size},{c} Q{c + k},{c + k} {c},{size} '
            f'Q{c - k},{c + k} 0,{c} Q{c - k},{c - k} {c},0 Z" fill="#FFFFFF"/>\n')


def fx_dot(size):
    return (f'<circle cx="{size / 2}" cy="{size / 2}" r="{size / 2 - 1}" fill="url(#glow)"/>'
            f'<circle cx="{size / 2}" cy="{size / 2}" r="{size / 4}" fill="#FFFFFF"/>\n')


def fx_star(size):
    c = size / 2
    points = []
    for i in range(10):
        radius = c - 3 if i % 2 == 0 else (c - 3) * 0.45
        angle = -math.pi / 2 + i * math.pi / 5
        points.append(f"{c + radius * math.cos(angle):.2f},{c + 2 + radius * math.sin(angle):.2f}")
    return (f'<polygon points="{" ".join(points)}" fill="#F6C445" stroke="#FFF3C4" stroke-width="2.5" '
            f'stroke-linejoin="round"/>\n')


def fx_shard():
    return ('<path d="M4,30 L16,2 L34,22 Z" fill="#BDF0FA" fill-opacity="0.9" stroke="#FFFFFF" '
            'stroke-width="2" stroke-linejoin="round"/>\n')


def fx_splinter():
    return ('<path d="M2,6 L38,2 L46,8 L36,14 L4,12 Z" fill="#B7814A" stroke="#7E5129" stroke-width="2" '
            'stroke-linejoin="round"/>\n')


def fx_link():
    return ('<rect x="4" y="4" width="32" height="18" rx="9" fill="none" stroke="#3B3F47" stroke-width="7"/>'
            '<rect x="4" y="4" width="32" height="18" rx="9" fill="none" stroke="#C9CED6" stroke-width="4"/>\n')


def fx_streak():
    return '<rect x="0" y="8" width="256" height="16" rx="8" fill="url(#streak)" filter="url(#soft)"/>\n'


def fx_nope(size):
    c = size / 2
    a = size * 0.2
    return (f'<circle cx="{c}" cy="{c}" r="{c - 4}" fill="#E05A4F"/>'
            f'<path d="M{c - a},{c - a} L{c + a},{c + a} M{c + a},{c - a} L{c - a},{c + a}" stroke="#FFFFFF" '
            f'stroke-width="{size * 0.1:.1f}" stroke-linecap="round"/>\n')


def fx_undo(size):
    """An arc turning clockwise from the upper left round to the lower left, its head at the start,
    pointing back the other way."""
    c = size / 2
    r = size * 0.3
    start, stop = math.radians(-150), math.radians(130)
    ax, ay = c + r * math.cos(start), c + r * math.sin(start)
    bx, by = c + r * math.cos(stop), c + r * math.sin(stop)
    # Backwards along the circle at the start, and across it.
    dx, dy = math.sin(start), -math.cos(start)
    nx, ny = math.cos(start), math.sin(start)
    head = [(ax + dx * 16, ay + dy * 16), (ax - dx * 4 + nx * 17, ay - dy * 4 + ny * 17),
            (ax - dx * 4 - nx * 17, ay - dy * 4 - ny * 17)]
    points = " ".join(f"{x:.2f},{y:.2f}" for x, y in head)
    return (f'<path d="M{ax:.2f},{ay:.2f} A{r:.2f},{r:.2f} 0 1 1 {bx:.2f},{by:.2f}" fill="none" stroke="#FFFFFF" '
            f'stroke-width="{size * 0.09:.1f}" stroke-linecap="round"/>'
            f'<polygon points="{points}" fill="#FFFFFF" stroke="#FFFFFF" stroke-width="4" stroke-linejoin="round"/>\n')


def fx_check(size):
    c = size / 2
    return (f'<circle cx="{c}" cy="{c}" r="{c - 4}" fill="#3DB5A8"/>'
            f'<path d="M{size * 0.28},{size * 0.52} L{size * 0.44},{size * 0.68} L{size * 0.73},{size * 0.36}" '
            f'fill="none" stroke="#FFFFFF" stroke-width="{size * 0.1:.1f}" stroke-linecap="round" stroke-linejoin="round"/>\n')


def fx_aim(size):
    """The hammer's mark on a piece it can hit: a white ring on a dark one, seen on light and dark
    tiles alike."""
    c = size / 2
    r = c - 9
    return (f'<circle cx="{c}" cy="{c}" r="{r}" fill="none" stroke="#1B2233" stroke-opacity="0.55" stroke-width="9"/>'
            f'<circle cx="{c}" cy="{c}" r="{r}" fill="none" stroke="#FFFFFF" stroke-width="3.5"/>\n')


def fx_tick(size):
    """A white check mark: the "on" mark of a check box (the box under it gives the colour)."""
    return (f'<path d="M{size * 0.22:.1f},{size * 0.53:.1f} L{size * 0.42:.1f},{size * 0.72:.1f} '
            f'L{size * 0.78:.1f},{size * 0.3:.1f}" fill="none" stroke="#FFFFFF" stroke-width="{size * 0.13:.1f}" '
            f'stroke-linecap="round" stroke-linejoin="round"/>\n')


def fx_disc(size):
    """A white disc: the "on" mark of a choice."""
    return f'<circle cx="{size / 2}" cy="{size / 2}" r="{size / 2 - 1}" fill="#FFFFFF"/>\n'


FX = [("effects/glow", fx_glow(128), 128, 128), ("effects/ring", fx_ring(128), 128, 128),
      ("effects/undo", fx_undo(128), 128, 128), ("effects/nope", fx_nope(96), 96, 96),
      ("effects/check", fx_check(96), 96, 96), ("effects/star", fx_star(64), 64, 64),
      ("effects/spark", fx_spark(48), 48, 48), ("effects/dot", fx_dot(24), 24, 24),
      ("effects/shard", fx_shard(), 38, 34), ("effects/splinter", fx_splinter(), 48, 16),
      ("effects/link", fx_link(), 40, 26), ("effects/streak", fx_streak(), 256, 32),
      ("effects/tick", fx_tick(48), 48, 48), ("effects/disc", fx_disc(32), 32, 32),
      ("effects/aim", fx_aim(128), 128, 128)]

# Action files shared by the effects: (file name, comment, body).
BURST_DISTANCE = 110


def burst_actions():
    actions = []
    for i in range(8):
        angle = math.radians(i * 45)
        dx, dy = BURST_DISTANCE * math.cos(angle), BURST_DISTANCE * math.sin(angle)
        actions.append((f"burst{i}", f"Flies {BURST_DISTANCE} out at {i * 45} degrees (clockwise from the right) and fades.",
                        f'<spawn>\n  <move d="0.45" x="{number(dx)}" y="{number(dy)}"/>\n'
                        '  <sequence>\n    <wait d="0.2"/>\n    <color d="0.25" color="FFFFFF00"/>\n  </sequence>\n</spawn>\n'))
    return actions


STREAKS = {"left": (-160, 0), "right": (160, 0), "up": (0, -160), "down": (0, 160)}

ACTIONS = [
    ("flash", "Swells a little and fades out quickly.",
     '<spawn>\n  <scale d="0.25" x="1.4" y="1.4"/>\n  <color d="0.25" color="FFFFFF00"/>\n</spawn>\n'),
    ("ring", "Spreads out to one and a half times its size and fades.",
     '<spawn>\n  <scale d="0.35" x="1.5" y="1.5"/>\n  <color d="0.35" color="FFFFFF00"/>\n</spawn>\n'),
    ("ring_slow", "Spreads out to twice its size, slowly, and fades.",
     '<spawn>\n  <scale d="0.7" x="2" y="2"/>\n  <color d="0.7" color="FFFFFF00"/>\n</spawn>\n'),
    ("pop", "Pops in from its small start scale, overshoots, settles, rests and fades.",
     '<sequence>\n  <scale d="0.12" x="1.15" y="1.15"/>\n  <scale d="0.08" x="1" y="1"/>\n  <wait d="0.35"/>\n'
     '  <color d="0.3" color="FFFFFF00"/>\n</sequence>\n'),
    ("pop_quick", "Pops in from its small start scale and fades at once.",
     '<sequence>\n  <scale d="0.1" x="1.1" y="1.1"/>\n  <spawn>\n    <scale d="0.25" x="0.9" y="0.9"/>\n'
     '    <color d="0.25" color="FFFFFF00"/>\n  </spawn>\n</sequence>\n'),
    ("swell", "Comes up from transparent, stays and goes down again; for the end of a game.",
     '<sequence>\n  <spawn>\n    <color d="0.5" color="FFFFFFC0"/>\n    <scale d="0.8" x="1.3" y="1.3"/>\n  </spawn>\n'
     '  <wait d="0.8"/>\n  <color d="0.8" color="FFFFFF00"/>\n</sequence>\n'),
] + burst_actions() + [
    (f"streak_{name}", f"Slides {abs(dx + dy)} to the {name} and fades.",
     f'<spawn>\n  <move d="0.25" x="{dx}" y="{dy}"/>\n  <color d="0.25" color="FFFFFF00"/>\n</spawn>\n')
    for name, (dx, dy) in STREAKS.items()
]


def image(frame, w, h, action, color="FFFFFFFF", x=0, y=0, scale=None, angle=None):
    extra = f' scale="{number(scale)}"' if scale is not None else ""
    extra += f' angle="{number(angle)}"' if angle is not None else ""
    return (f'<image filename="effects/{frame}" anchor="center" x="{number(x)}" y="{number(y)}" w="{w}" h="{h}" '
            f'color="{color}"{extra} action="data/effects/actions/{action}.xml"/>')


def burst(frame, w, h, count=8, color="FFFFFFFF", turn=True):
    """count pieces flying out evenly (8 or 4, taking every other direction)."""
    step = 8 // count
    return [image(frame, w, h, f"burst{i}", color, angle=i * 45 if turn else None) for i in range(0, 8, step)]


def group(tint, children, scale=None):
    inner = "\n".join("    " + child for child in children)
    extra = f' scale="{number(scale)}"' if scale is not None else ""
    return f'  <container color="{tint}"{extra}>\n{inner}\n  </container>'


# Effect file name: (comment, groups).
EFFECT_FILES = {
    "merge": ("Two pieces merged: a warm ring spreads and a flash fades.",
              [group("FFE3B0", [image("glow", 200, 200, "flash", "FFFFFFB0"), image("ring", 170, 170, "ring")])]),
    "merge_max": ("Two of the largest pieces vanished together: a violet burst with sparks.",
                  [group("E9B8FF", [image("glow", 320, 320, "flash"), image("ring", 200, 200, "ring_slow")]),
                   group("FFFFFF", burst("spark", 44, 44) + burst("star", 40, 40, 4, turn=False))]),
    "open_lock": ("A key opened a lock: a golden flash and sparks.",
                  [group("FFD36B", [image("glow", 240, 240, "flash"), image("ring", 180, 180, "ring")]
                         + burst("spark", 36, 36))]),
    "yin_yang": ("A yin and a yang joined: a light and a dark ring with alternating sparks.",
                 [group("FFFFFF", [image("glow", 240, 240, "flash"), image("ring", 190, 190, "ring_slow")]),
                  group("FFFFFF", burst("dot", 26, 26, color="FFFFFFFF")[0::2]),
                  group("30303A", burst("dot", 26, 26)[1::2])]),
    "unlock": ("The chains came off a piece: links fly off to the corners.",
               [group("FFFFFF", [image("glow", 170, 170, "flash", "FFFFFF90")]
                      + [image("link", 40, 26, f"burst{i}", angle=i * 45) for i in (1, 3, 5, 7)])]),
    "remove_crate_w": ("A crate broke: splinters fly out and a little dust settles.",
                       [group("E8C9A0", [image("glow", 200, 200, "flash", "FFFFFFA0")]),
                        group("FFFFFF", burst("splinter", 48, 16, 8), scale=0.9)]),
    "remove_ice": ("Ice broke: shards scatter with a cold flash.",
                   [group("C8F4FF", [image("glow", 200, 200, "flash"), image("ring", 150, 150, "ring")]),
                    group("FFFFFF", burst("shard", 34, 30, 8), scale=0.85)]),
    "explode": ("The hammer struck: a bright flash, a ring and hot sparks.",
                [group("FFB36B", [image("glow", 300, 300, "flash"), image("ring", 200, 200, "ring")]),
                 group("FFD08A", burst("dot", 30, 30) + burst("spark", 40, 40, 4))]),
    "target": ("A target cell got its piece: a ring and a star pop.",
               [group("FFFFFF", [image("ring", 180, 180, "ring"), image("star", 72, 72, "pop", scale=0.3)])]),
    "objective_step": ("An objective counted one more: a small glint on its entry.",
                       [group("FFFFFF", [image("glow", 110, 110, "flash", "FFFFFFB0"), image("spark", 48, 48, "pop_quick", scale=0.4)])]),
    "objective_step_score": ("The score objective moved: a small golden glint on its entry.",
                             [group("FFD36B", [image("glow", 110, 110, "flash", "FFFFFFB0"),
                                               image("spark", 48, 48, "pop_quick", scale=0.4)])]),
    "objective_complete": ("An objective is complete: a check mark pops with stars around it.",
                           [group("FFFFFF", [image("glow", 180, 180, "flash"), image("check", 80, 80, "pop", scale=0.3)]
                                  + burst("star", 28, 28, 4, turn=False))]),
    "undo": ("A move was taken back: a faint turning arrow over the board.",
             [group("FFFFFF", [image("undo", 220, 220, "pop_quick", "FFFFFF90", scale=0.6)])]),
    "no_move": ("Nothing moved: a dim, short glow over the board.",
                [group("9AA6C0", [image("glow", 700, 700, "flash", "FFFFFF30")])]),
    "no_power": ("No power-up left: a red cross pops.",
                 [group("FFFFFF", [image("nope", 110, 110, "pop", scale=0.3)])]),
    "no_undo": ("Nothing to undo: a red cross pops over a faint arrow.",
                [group("FFFFFF", [image("undo", 180, 180, "pop_quick", "FFFFFF60", scale=0.8),
                                  image("nope", 80, 80, "pop", scale=0.3, x=50, y=50)])]),
    "click": ("A button was pressed: a small ring.",
              [group("FFFFFF", [image("ring", 90, 90, "ring", "FFFFFFB0")])]),
    "click_inact": ("A disabled button was pressed: a small grey ring.",
                    [group("9A9A9A", [image("ring", 70, 70, "flash", "FFFFFF90")])]),
    "win": ("The level is won: a golden glow with stars flying out.",
            [group("FFE08A", [image("glow", 700, 700, "swell", "FFFFFF00"), image("ring", 400, 400, "ring_slow")]),
             group("FFFFFF", burst("star", 40, 40, turn=False) + burst("spark", 36, 36, 8), scale=2.5)]),
    "lose": ("The game is lost: a cold glow comes up and goes.",
             [group("6E7FA8", [image("glow", 800, 800, "swell", "FFFFFF00")])]),
    "lose_no_moves": ("The moves ran out: a cold glow with a ring spreading slowly.",
                      [group("6E7FA8", [image("glow", 800, 800, "swell", "FFFFFF00"), image("ring", 400, 400, "ring_slow", "FFFFFF80")])]),
}
for direction in STREAKS:
    horizontal = direction in ("left", "right")
    EFFECT_FILES[f"move_{direction}"] = (
        f"A move to the {direction}: a faint streak of light along it.",
        [group("FFFFFF", [image("streak", 520, 40, f"streak_{direction}", "FFFFFF38",
                                angle=None if horizontal else 90)])])


# The sample each effect plays as it starts (made by data/make_sounds.py).
EFFECT_SOUNDS = {
    "click": "click.wav", "click_inact": "click_inact.wav", "explode": "hammer.wav",
    "lose": "lose.ogg", "lose_no_moves": "lose.ogg", "merge": "merge.wav", "merge_max": "merge_max.wav",
    "move_down": "slide_down.wav", "move_left": "slide_left.wav", "move_right": "slide_right.wav",
    "move_up": "slide_up.wav", "no_move": "no_move.wav", "no_power": "denied.wav", "no_undo": "denied.wav",
    "objective_complete": "objective_complete.wav", "objective_step": "objective_step.wav",
    "objective_step_score": "objective_step.wav", "open_lock": "open_lock.wav",
    "remove_crate_w": "remove_crate.wav", "remove_ice": "remove_ice.wav", "target": "target.wav",
    "undo": "undo.wav", "unlock": "unlock.wav", "win": "win.ogg", "yin_yang": "yin_yang.wav",
}


def effects():
    atlas = Atlas("effects", 512, 512)
    for frame, svg, w, h in FX:
        atlas.add(frame, svg, w, h)
    atlas.write()
    header = "<!-- Written by data/make_theme_art.py; edit the script, not this file. -->\n"
    for name, comment, body in ACTIONS:
        write_text(os.path.join(EFFECTS, "actions", name + ".xml"), f"{header}<!-- {comment} -->\n{body}")
    for name, (comment, groups) in EFFECT_FILES.items():
        sound = f'  <sound filename="data/sounds/{EFFECT_SOUNDS[name]}"/>\n'
        write_text(os.path.join(EFFECTS, name + ".xml"),
                   f"{header}<!-- {comment} Frames from data/atlases/effects.xml. -->\n"
                   f"<effect>\n" + sound + "\n".join(groups) + "\n</effect>\n")

if __name__ == "__main__":
    check_colours()
    if sys.argv[1:] == ["--check"]:
        sys.exit(0)
    check_tools()
    os.makedirs(os.path.join(THEME, "backgrounds"), exist_ok=True)
    theme()
    background()
    effects()
