#!/usr/bin/env python3
"""Draws the pictures of the menus: one badge per achievement.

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
import sys

import make_theme_art as theme

HERE = os.path.dirname(os.path.abspath(__file__))
ACHIEVEMENTS = os.path.join(HERE, "achievements.plist")
BADGES = os.path.join(HERE, "gfx", "achievements")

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
    levels = {"starter": 1, "beginner": 5, "novice": 15, "apprentice": 30}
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


def main():
    theme.check_tools()
    os.makedirs(BADGES, exist_ok=True)
    for identifier in achievement_ids():
        theme.render(badge(identifier, True), SIZE, SIZE, os.path.join(BADGES, identifier + ".png"))
        theme.render(badge(identifier, False), SIZE, SIZE, os.path.join(BADGES, identifier + "_ne.png"))


if __name__ == "__main__":
    main()
