#!/usr/bin/env python3
"""Draws the pictures of the menus: the buttons' and panels' nine-patches, the menu backgrounds and
one badge per achievement.

Writes under data/gfx/ui/ the nine-patch sources of the buttons (primary orange, secondary teal,
disabled grey; each with its look under the pointer and pressed; "level" a white one with a clear
margin, tinted by the scene, for the level list whose buttons touch), of the cream panels and rows,
of a white text field, of the selected player's mark and of the soft shadow laid under a panel, the
check box's looks (an empty cream box with a taupe edge, its edge orange under the pointer, and the
teal box with a white tick laid over it while it is on), and one calm background per episode in
backgrounds/<N>.png (with backgrounds/<N>.xml, a container stretching it over the screen).

Writes the window's icon, resource 101 of the program, at every size a desktop shows it (16, 32,
48, 64, 128 and 256 pixels square: the window's big icon is the 32 and its small one the 16; the
window manager gets them all, so that docks and task switchers need not scale one up):
data/icons/101-<size>.bmp, 32-bit BMP with alpha (the platform layer reads them with SDL_LoadBMP),
each drawn for its size: four tiles on the board's slate, the last one the primary orange. The corner sizes below are
the ones the scene files give their "image9" nodes: change both together.

Reads the achievement list data/achievements.plist and writes, for every "ID" in it,
    data/gfx/achievements/<ID>.png      the badge in colour (earned)
    data/gfx/achievements/<ID>_ne.png   the same badge grey and faded (not earned yet)
so a new achievement in the list gets its pictures at the next run. The badge's emblem follows the
id: a piece of the value for "first<N>", the score for "<N>kscore", a crate, an undo arrow, a hammer,
the number of won levels, or the episode's number. Drawn as SVG and rendered by rsvg-convert, with
the same tools, fonts and piece pictures as data/make_theme_art.py. Writes, from the repository root:
    python3 data/make_ui_art.py

A rerun writes the same bytes.
"""
import math
import os
import plistlib
import re
import struct
import subprocess
import sys
import tempfile

import make_theme_art as theme

HERE = os.path.dirname(os.path.abspath(__file__))
ACHIEVEMENTS = os.path.join(HERE, "achievements.plist")
BADGES = os.path.join(HERE, "gfx", "achievements")
UI = os.path.join(HERE, "gfx", "ui")

SIZE = 128
CENTRE = SIZE / 2
RADIUS = 58

# Ring colours by kind of achievement.
RINGS = {"piece": "#5E60CE", "score": "#E9A23B", "levels": "#3DB5A8", "episode": "#F25C54",
         "crates": "#A87340", "undo": "#4EA8DE", "hammer": "#D6409F"}
FACE = "#2F3B55"
INK = "#FBF1DE"


def text(value, size, y, fill=INK):
    return (f'<text x="{CENTRE}" y="{y:.2f}" font-family="{theme.FONT_FAMILY}" font-size="{size}" '
            f'text-anchor="middle" fill="{fill}">{value}</text>\n')


def in_box(svg, side, x, y):
    """A drawing made for make_theme_art's BOX square, scaled to side and placed at (x, y)."""
    scale = side / theme.BOX
    return f'<g transform="translate({x:.2f} {y:.2f}) scale({scale:.4f})">{svg}</g>\n'


def star(cx, cy, outer, fill="#F6C445"):
    points = []
    for i in range(10):
        radius = outer if i % 2 == 0 else outer * 0.45
        angle = -math.pi / 2 + i * math.pi / 5
        points.append(f"{cx + radius * math.cos(angle):.2f},{cy + radius * math.sin(angle):.2f}")
    return (f'<polygon points="{" ".join(points)}" fill="{fill}" stroke="#FFF3C4" stroke-width="2" '
            f'stroke-linejoin="round"/>\n')


def hammer():
    c = CENTRE
    return (f'<g transform="rotate(-40 {c} {c})">'
            f'<rect x="{c - 5}" y="{c - 14}" width="10" height="50" rx="4" fill="#C08A52" stroke="#7E5129" stroke-width="2"/>'
            f'<rect x="{c - 26}" y="{c - 32}" width="52" height="22" rx="5" fill="#C9CED6" stroke="#3B3F47" stroke-width="3"/>'
            f'</g>\n'
            + star(c + 24, c - 22, 9, "#FFE08A"))


def laurel(count):
    """count small leaves on each side of the lower half of the badge."""
    leaves = []
    for side in (-1, 1):
        for i in range(count):
            angle = math.radians(100 + i * 22) if side < 0 else math.radians(80 - i * 22)
            x = CENTRE + 44 * math.cos(angle)
            y = CENTRE + 44 * math.sin(angle) * 0.9 + 6
            leaves.append(f'<ellipse cx="{x:.2f}" cy="{y:.2f}" rx="4" ry="8" fill="#B5D86B" '
                          f'transform="rotate({math.degrees(angle) + 90 * side:.1f} {x:.2f} {y:.2f})"/>')
    return "".join(leaves) + "\n"


def emblem(identifier):
    """(ring colour, SVG of the emblem) for an achievement id."""
    found = re.fullmatch(r"first(\d+)", identifier)
    if found:
        value = int(found.group(1))
        return RINGS["piece"], in_box(theme.piece(value), 92, CENTRE - 46, CENTRE - 46)
    found = re.fullmatch(r"(\d+)kscore", identifier)
    if found:
        return RINGS["score"], star(CENTRE, 44, 24) + text(found.group(1) + "k", 34 if len(found.group(1)) < 3 else 30, 100)
    found = re.fullmatch(r"episode(\d+)", identifier)
    if found:
        # A street sign with the episode's number.
        sign = (f'<rect x="{CENTRE - 4}" y="{CENTRE + 4}" width="8" height="40" fill="#C9CED6"/>'
                f'<rect x="{CENTRE - 34}" y="{CENTRE - 34}" width="68" height="44" rx="8" fill="#3DB5A8" '
                f'stroke="{INK}" stroke-width="3"/>\n')
        return RINGS["episode"], sign + text(found.group(1), 34, CENTRE)
    levels = {"starter": 1, "beginner": 5, "novice": 15, "apprentice": 20}
    if identifier in levels:
        won = levels[identifier]
        return RINGS["levels"], laurel(min(4, 1 + len(str(won)) + (won >= 15))) + star(CENTRE, 36, 14) + text(str(won), 40, 94)
    found = re.fullmatch(r"(\d+)crates", identifier)
    if found:
        return RINGS["crates"], in_box(theme.crate(), 70, CENTRE - 35, 14) + text(found.group(1), 28, 106, "#FFFFFF")
    if identifier == "secondthoughts":
        return RINGS["undo"], in_box(theme.fx_undo(theme.BOX), 96, CENTRE - 48, CENTRE - 48)
    if identifier == "explosive":
        return RINGS["hammer"], hammer()
    sys.exit(f"make_ui_art.py: no picture for the achievement {identifier!r}: add one to emblem()")


def badge(identifier, earned):
    ring, body = emblem(identifier)
    face = (f'<circle cx="{CENTRE}" cy="{CENTRE + 2}" r="{RADIUS}" fill="#000" opacity="0.3" filter="url(#soft)"/>\n'
            f'<circle cx="{CENTRE}" cy="{CENTRE}" r="{RADIUS}" fill="{ring}"/>\n'
            f'<circle cx="{CENTRE}" cy="{CENTRE}" r="{RADIUS - 7}" fill="{FACE}"/>\n'
            f'<clipPath id="face"><circle cx="{CENTRE}" cy="{CENTRE}" r="{RADIUS - 7}"/></clipPath>\n'
            f'<g clip-path="url(#face)">{body}</g>\n')
    if earned:
        return theme.svg_document(SIZE, SIZE, face)
    # Not earned yet: the same badge without colour, faded, so that the player sees what to aim for.
    grey = ('<filter id="grey"><feColorMatrix type="saturate" values="0"/>'
            '<feComponentTransfer><feFuncA type="linear" slope="0.55"/></feComponentTransfer></filter>\n')
    return theme.svg_document(SIZE, SIZE, f'<g filter="url(#grey)">{face}</g>\n', grey)


def achievement_ids():
    with open(ACHIEVEMENTS, "rb") as source:
        return [entry["ID"] for entry in plistlib.load(source)]


# --- Buttons, panels and backgrounds -------------------------------------------------------------
# Nine-patch sources: the corner squares (the "corner" attribute of the image9 nodes using them)
# hold the whole rounding and, for buttons, the lip, so that any size keeps them sharp.

BUTTON = 96           # source side of a button
BUTTON_CORNER = 30    # nine-patch corner of a button: the face's 24 px rounding plus the lip
BUTTON_RADIUS = 24
LIP = 6
PANEL_SIDE = 96
PANEL_CORNER = 32     # nine-patch corner and rounding of a panel
LEVEL_MARGIN = 8      # level buttons touch each other in their list: the gap is drawn in the picture
LEVEL = BUTTON + 2 * LEVEL_MARGIN
LEVEL_CORNER = BUTTON_CORNER + LEVEL_MARGIN
LEVEL_LIP = "#BBBBBB"  # tinted by the face's colour, a darker shade of it
ROW_SIDE = 48
ROW_CORNER = 16       # list rows are too low for the panel's corners
FIELD_BORDER = "#D9CBB0"  # a text field's thin edge on the cream panel
PILL = (16, 48)       # the selected player's mark, rounded at both ends: white, tinted by the scene
SHADOW_SIDE = 160
SHADOW_CORNER = 64    # the shadow's blur reaches 32 px past the panel on every side
SHADOW_SPREAD = 32
CREAM = "#FBF1DE"
CHECK = 56            # a check box's side at its design size
CHECK_RADIUS = 12
CHECK_EDGE = "#8A7A66"  # taupe: shows on the dark backgrounds and on the cream panels alike
TEAL = "#3DB5A8"
ORANGE = "#F0913C"
ICONS = os.path.join(HERE, "icons")
ICON_RESOURCE = 101
ICON_SIZES = (16, 32, 48, 64, 128, 256)

# face, face under the pointer, lip (darker)
BUTTON_COLOURS = {"primary": ("#F0913C", "#F5A862", "#C96F22"),
                  "secondary": ("#3DB5A8", "#5CC6BA", "#2B8A80"),
                  "disabled": ("#9A9A9A", "#9A9A9A", "#7A7A7A")}

# top and bottom of each episode's gradient, and the colour of its blurred shapes
BACKGROUNDS = {1: ("#24407A", "#101A36", "#3A64A8"),   # deep blue
               2: ("#4A3470", "#1C1430", "#7A4E8C"),   # dusk violet
               3: ("#24563F", "#0E2219", "#3E7A52"),   # forest green
               4: ("#8A6A3E", "#3A2A18", "#B08850")}   # warm sand


def button_face(face, lip, pressed):
    """The face on its darker lip; pressed, the face sits down on the lip, which is then hidden."""
    height = BUTTON - LIP
    if pressed:
        return f'<rect x="0" y="{LIP}" width="{BUTTON}" height="{height}" rx="{BUTTON_RADIUS}" fill="{face}"/>\n'
    return (f'<rect x="0" y="{LIP}" width="{BUTTON}" height="{height}" rx="{BUTTON_RADIUS}" fill="{lip}"/>\n'
            f'<rect x="0" y="0" width="{BUTTON}" height="{height}" rx="{BUTTON_RADIUS}" fill="{face}"/>\n'
            f'<rect x="12" y="4" width="{BUTTON - 24}" height="3" rx="1.5" fill="#FFFFFF" opacity="0.18"/>\n')


def rounded(side, radius, fill):
    return theme.svg_document(side, side, f'<rect width="{side}" height="{side}" rx="{radius}" fill="{fill}"/>\n')


def shadow():
    """A blurred dark rounded square, 25 % black, to lay under a panel offset down."""
    inner = SHADOW_SIDE - 2 * SHADOW_SPREAD
    blur = '<filter id="blur" x="-50%" y="-50%" width="200%" height="200%"><feGaussianBlur stdDeviation="10"/></filter>\n'
    body = (f'<rect x="{SHADOW_SPREAD}" y="{SHADOW_SPREAD}" width="{inner}" height="{inner}" rx="{PANEL_CORNER}" '
            f'fill="#000000" opacity="0.25" filter="url(#blur)"/>\n')
    return theme.svg_document(SHADOW_SIDE, SHADOW_SIDE, body, blur)


def background(top, bottom, shapes):
    """A calm vertical gradient with a few large, blurred, low-contrast shapes, stretched over the
    screen (so drawn small)."""
    width, height = 192, 108
    defs = (f'<linearGradient id="episode" x1="0" x2="0" y1="0" y2="1"><stop offset="0" stop-color="{top}"/>'
            f'<stop offset="1" stop-color="{bottom}"/></linearGradient>\n'
            '<filter id="blur" x="-50%" y="-50%" width="200%" height="200%"><feGaussianBlur stdDeviation="8"/></filter>\n')
    body = (f'<rect width="{width}" height="{height}" fill="url(#episode)"/>\n'
            f'<circle cx="34" cy="22" r="30" fill="{shapes}" opacity="0.30" filter="url(#blur)"/>\n'
            f'<circle cx="168" cy="86" r="38" fill="{shapes}" opacity="0.25" filter="url(#blur)"/>\n'
            f'<ellipse cx="110" cy="112" rx="60" ry="16" fill="{shapes}" opacity="0.18" filter="url(#blur)"/>\n')
    return theme.svg_document(width, height, body, defs), width, height


def check_box(edge, on):
    """The box of a check box; on, the teal face with a white tick covers it."""
    if on:
        body = (f'<rect x="1.5" y="1.5" width="{CHECK - 3}" height="{CHECK - 3}" rx="{CHECK_RADIUS}" fill="{TEAL}" '
                f'stroke="#2B8A80" stroke-width="3"/>\n'
                f'<path d="M14 29 L24 39 L43 18" fill="none" stroke="#FFFFFF" stroke-width="6" '
                f'stroke-linecap="round" stroke-linejoin="round"/>\n')
    else:
        body = (f'<rect x="1.5" y="1.5" width="{CHECK - 3}" height="{CHECK - 3}" rx="{CHECK_RADIUS}" fill="{CREAM}" '
                f'stroke="{edge}" stroke-width="3"/>\n')
    return theme.svg_document(CHECK, CHECK, body)


def icon(size):
    """The window's icon: a slate square holding a 2 x 2 board of tiles (2, 8, 32 and the orange of
    the buttons), each drawn for its pixel size so that the small one stays crisp."""
    gap = 2 * max(1, size // 32)  # even, so that the tiles are whole pixels at every size
    tile = (size - 3 * gap) / 2
    radius = max(1.0, size * 0.12)
    colours = ("#F6E7C8", "#F7B267", "#F4845F", ORANGE)
    body = f'<rect width="{size}" height="{size}" rx="{radius:.2f}" fill="#2F3B55"/>\n'
    for index, colour in enumerate(colours):
        x = gap + (index % 2) * (tile + gap)
        y = gap + (index // 2) * (tile + gap)
        body += (f'<rect x="{x:.2f}" y="{y:.2f}" width="{tile:.2f}" height="{tile:.2f}" rx="{tile * 0.12:.2f}" '
                 f'fill="{colour}"/>\n')
    return theme.svg_document(size, size, body)


def write_icons():
    """The icon as 32-bit BMP files with an alpha mask (BITMAPV4HEADER), rows bottom up."""
    os.makedirs(ICONS, exist_ok=True)
    for size in ICON_SIZES:
        with tempfile.TemporaryDirectory() as folder:
            png = os.path.join(folder, "icon.png")
            theme.render(icon(size), size, size, png)
            pixels = subprocess.run(["convert", png, "-depth", "8", "rgba:-"], check=True,
                                    capture_output=True).stdout
        rows = [pixels[y * size * 4:(y + 1) * size * 4] for y in range(size)]
        image = bytearray()
        for row in reversed(rows):
            for x in range(size):
                r, g, b, a = row[x * 4:x * 4 + 4]
                image += bytes((b, g, r, a))
        header = struct.pack("<IiiHHIIiiII", 108, size, size, 1, 32, 3, len(image), 2835, 2835, 0, 0)
        masks = struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
        colour_space = b"sRGB"[::-1] + bytes(48)
        info = header + masks + colour_space
        offset = 14 + len(info)
        with open(os.path.join(ICONS, f"{ICON_RESOURCE}-{size}.bmp"), "wb") as out:
            out.write(b"BM" + struct.pack("<IHHI", offset + len(image), 0, 0, offset) + info + image)


def ui_pictures():
    os.makedirs(os.path.join(UI, "backgrounds"), exist_ok=True)
    for kind, (face, active, lip) in BUTTON_COLOURS.items():
        looks = {"": (face, False)} if kind == "disabled" else \
            {"": (face, False), "_active": (active, False), "_pressed": (face, True)}
        for suffix, (colour, pressed) in looks.items():
            face_svg = button_face(colour, lip, pressed)
            theme.render(theme.svg_document(BUTTON, BUTTON, face_svg), BUTTON, BUTTON,
                         os.path.join(UI, f"button_{kind}{suffix}.png"))
    # The level buttons are white and take their colour from the face node's tint, which the menu's
    # code reads to tell won levels from the next ones.
    for suffix, pressed in (("", False), ("_pressed", True)):
        spaced = f'<g transform="translate({LEVEL_MARGIN} {LEVEL_MARGIN})">{button_face("#FFFFFF", LEVEL_LIP, pressed)}</g>\n'
        theme.render(theme.svg_document(LEVEL, LEVEL, spaced), LEVEL, LEVEL, os.path.join(UI, f"level{suffix}.png"))
    theme.render(rounded(PANEL_SIDE, PANEL_CORNER, CREAM), PANEL_SIDE, PANEL_SIDE, os.path.join(UI, "panel.png"))
    theme.render(rounded(ROW_SIDE, ROW_CORNER, CREAM), ROW_SIDE, ROW_SIDE, os.path.join(UI, "row.png"))
    field = (f'<rect x="1" y="1" width="{ROW_SIDE - 2}" height="{ROW_SIDE - 2}" rx="{ROW_CORNER - 1}" fill="#FFFFFF" '
             f'stroke="{FIELD_BORDER}" stroke-width="2"/>\n')
    theme.render(theme.svg_document(ROW_SIDE, ROW_SIDE, field), ROW_SIDE, ROW_SIDE, os.path.join(UI, "field.png"))
    width, height = PILL
    pill = f'<rect width="{width}" height="{height}" rx="{width / 2}" fill="#FFFFFF"/>\n'
    theme.render(theme.svg_document(width, height, pill), width, height, os.path.join(UI, "pill.png"))
    theme.render(shadow(), SHADOW_SIDE, SHADOW_SIDE, os.path.join(UI, "shadow.png"))
    for name, edge, on in (("check_box", CHECK_EDGE, False), ("check_box_active", ORANGE, False),
                           ("check_mark", CHECK_EDGE, True)):
        theme.render(check_box(edge, on), CHECK, CHECK, os.path.join(UI, name + ".png"))
    for number, colours in BACKGROUNDS.items():
        svg, width, height = background(*colours)
        theme.render(svg, width, height, os.path.join(UI, "backgrounds", f"{number}.png"))
        theme.write_text(os.path.join(UI, "backgrounds", f"{number}.xml"),
                         "<!-- Written by data/make_ui_art.py: an episode's background, stretched over the screen. -->\n"
                         '<container name="background" fillParent="1">\n'
                         f'  <image filename="data/gfx/ui/backgrounds/{number}.png" fillParent="1"/>\n'
                         "</container>\n")


def main():
    theme.check_tools()
    ui_pictures()
    write_icons()
    os.makedirs(BADGES, exist_ok=True)
    for identifier in achievement_ids():
        theme.render(badge(identifier, True), SIZE, SIZE, os.path.join(BADGES, identifier + ".png"))
        theme.render(badge(identifier, False), SIZE, SIZE, os.path.join(BADGES, identifier + "_ne.png"))


if __name__ == "__main__":
    main()
