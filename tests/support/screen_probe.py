#!/usr/bin/env python3
# Looks at the X screen ($DISPLAY) and its windows for a window script, in one process that lives as
# long as the script: starting a capture program or xdotool per look costs more CPU than the look
# (and more than the game it watches) on a machine where making a process is dear, and a wait polls.
#
# One question a line on standard input, in screen pixels; every answer is one line:
#   colours X Y [X Y...]   "r g b" (0..255) of each point, separated by commas
#   signature X Y W H      a fingerprint of the region: it changes whenever anything in it does
#   ink X Y W H            the share (0..1) of dark pixels (luma under one half) in the region
#   kinds X Y W H          the number of colours in the region and the luma (0..1) of its top left pixel
#   column X Y H           "r,g,b" of each pixel of the column, separated by spaces
#   plist-has FILE NAME KEY ITEM
#                          "yes" when the player NAME of the profile FILE lists ITEM under KEY (an
#                          array or a dictionary), else "no" (also for a file that is not whole)
#   saved-moves FILE       the moves ("movesMade") of the selected player's stored game in the profile
#                          FILE, "none" when there is none (or the file is not whole)
#   has-line FILE PATTERN  "yes" when a line of the file matches the pattern (a regular expression,
#                          the rest of the line), else "no" (also for a file not there yet)
# The window questions ask about the windows of $DISPLAY, or of the display named by a first word
# "@DISPLAY" (for that question alone); a window is its decimal id:
#   windows TITLE          the number of windows of that title (the rest of the line; their name or
#                          their UTF-8 name) and their ids, depth first from the root, "0" for none
#   focus                  the window that has the keyboard, or the program's window it lies in (the
#                          nearest with WM_STATE); "0" for none
#   active                 the window the window manager calls active (_NET_ACTIVE_WINDOW), "0" for none
#   window-manager         "yes" when a window manager says it runs (_NET_SUPPORTING_WM_CHECK)
#   size WINDOW            its size, "WxH"
#   at WINDOW              its top left corner on the screen, "X,Y"
#   map-state WINDOW       IsUnMapped, IsUnviewable or IsViewable
#   atoms WINDOW PROPERTY  the names in a property of atoms (_NET_WM_STATE, WM_STATE's first word as
#                          "WM_STATE" gives it: Withdrawn, Normal, Iconic), space separated; "none"
#   icon-sizes WINDOW      the sizes of the pictures in its _NET_WM_ICON, "WxH" each, in their order;
#                          "none" without an icon
# A region that does not lie on the screen, or a question not understood, answers "error ...".
import array
import ctypes
import hashlib
import plistlib
import re
import sys


class XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.POINTER(ctypes.c_ubyte)),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
        ("red_mask", ctypes.c_ulong),
        ("green_mask", ctypes.c_ulong),
        ("blue_mask", ctypes.c_ulong),
    ]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int),
        ("y", ctypes.c_int),
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("border_width", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p),
        ("root", ctypes.c_ulong),
        ("c_class", ctypes.c_int),
        ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int),
        ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int),
        ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int),
        ("map_state", ctypes.c_int),
        ("all_event_masks", ctypes.c_long),
        ("your_event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int),
        ("screen", ctypes.c_void_p),
    ]


ZPIXMAP = 2
ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
for server_call in (x11.XGrabServer, x11.XUngrabServer, x11.XFlush):
    server_call.argtypes = [ctypes.c_void_p]
WINDOW_P = ctypes.POINTER(ctypes.c_ulong)
x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, WINDOW_P, WINDOW_P,
                           ctypes.POINTER(WINDOW_P), ctypes.POINTER(ctypes.c_uint)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XGetAtomName.restype = ctypes.c_void_p
x11.XGetAtomName.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                   ctypes.c_int, ctypes.c_ulong, WINDOW_P, ctypes.POINTER(ctypes.c_int),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_void_p)]
x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                      ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int), WINDOW_P]
x11.XGetInputFocus.argtypes = [ctypes.c_void_p, WINDOW_P, ctypes.POINTER(ctypes.c_int)]
x11.XDefaultScreen.argtypes = [ctypes.c_void_p]

# Xlib's own handler ends the process on any X error; a region off the screen is only a bad question.
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
keep_handler = ERROR_HANDLER(lambda display, event: 0)
x11.XSetErrorHandler.argtypes = [ERROR_HANDLER]
x11.XSetErrorHandler.restype = ctypes.c_void_p
x11.XSetErrorHandler(keep_handler)

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("screen_probe: cannot open the display")
root = x11.XDefaultRootWindow(display)


def property_of(display, window, name, kind=0, words=1 << 24):
    """The property's format and its items (bytes for format 8, numbers otherwise); (0, []) when the
    window has none or is gone. kind 0 takes any type."""
    atom = x11.XInternAtom(display, name.encode(), True)
    if not atom:
        return 0, []
    actual = ctypes.c_ulong()
    format_ = ctypes.c_int()
    count = ctypes.c_ulong()
    after = ctypes.c_ulong()
    data = ctypes.c_void_p()
    if x11.XGetWindowProperty(display, window, atom, 0, words, False, kind, ctypes.byref(actual),
                              ctypes.byref(format_), ctypes.byref(count), ctypes.byref(after),
                              ctypes.byref(data)) != 0:
        return 0, []
    try:
        if not data.value or not actual.value:
            return 0, []
        if format_.value == 8:
            return 8, ctypes.string_at(data.value, count.value)
        # Xlib hands 16-bit items as shorts and 32-bit ones as longs.
        item = ctypes.c_short if format_.value == 16 else ctypes.c_long
        return format_.value, list((item * count.value).from_address(data.value))
    finally:
        if data.value:
            x11.XFree(data)


def title_of(display, window):
    """The window's UTF-8 name where it has one, else its name; None when it has neither."""
    for name in ("_NET_WM_NAME", "WM_NAME"):
        format_, text = property_of(display, window, name)
        if format_ == 8:
            return text.decode("utf-8", "replace")
    return None


def tree_of(display, window):
    """The window's parent and children; (0, []) for a window gone."""
    root_out = ctypes.c_ulong()
    parent = ctypes.c_ulong()
    children = WINDOW_P()
    count = ctypes.c_uint()
    if not x11.XQueryTree(display, window, ctypes.byref(root_out), ctypes.byref(parent), ctypes.byref(children),
                          ctypes.byref(count)):
        return 0, []
    try:
        return parent.value, [children[i] for i in range(count.value)]
    finally:
        if children:
            x11.XFree(children)


def children_of(display, window):
    return tree_of(display, window)[1]


def parent_of(display, window):
    return tree_of(display, window)[0]


def titled(display, title):
    """The windows of that title, depth first from the root (a window gone meanwhile is skipped)."""
    found = []
    stack = [x11.XDefaultRootWindow(display)]
    while stack:
        window = stack.pop()
        if title_of(display, window) == title:
            found.append(window)
        stack.extend(reversed(children_of(display, window)))
    return found


def attributes_of(display, window):
    attributes = XWindowAttributes()
    if not x11.XGetWindowAttributes(display, window, ctypes.byref(attributes)):
        raise ValueError(f"no window {window}")
    return attributes


def atom_names(display, atoms):
    names = []
    for atom in atoms:
        name = x11.XGetAtomName(display, atom)
        if name:
            names.append(ctypes.string_at(name).decode())
            x11.XFree(name)
    return names


def window_answer(display, question, words):
    if question == "windows":
        found = titled(display, " ".join(words))
        return " ".join(str(number) for number in [len(found)] + found)
    root_window = x11.XDefaultRootWindow(display)
    if question == "focus":
        focus = ctypes.c_ulong()
        revert = ctypes.c_int()
        x11.XGetInputFocus(display, ctypes.byref(focus), ctypes.byref(revert))
        # None (0) and PointerRoot (1) are no window. Where the focus is inside a program's window
        # (its client window has WM_STATE once a window manager manages it), that window is the one.
        window = focus.value if focus.value > 1 else 0
        while window and window != root_window:
            if property_of(display, window, "WM_STATE", words=2)[1]:
                return str(window)
            window = parent_of(display, window)
        return str(focus.value if focus.value > 1 else 0)
    if question == "active":
        _, active = property_of(display, root_window, "_NET_ACTIVE_WINDOW", words=1)
        return str(active[0] if active else 0)
    if question == "window-manager":
        _, check = property_of(display, root_window, "_NET_SUPPORTING_WM_CHECK", words=1)
        return "yes" if check and check[0] else "no"
    window = int(words[0])
    if question == "size":
        attributes = attributes_of(display, window)
        return "%dx%d" % (attributes.width, attributes.height)
    if question == "at":
        x = ctypes.c_int()
        y = ctypes.c_int()
        child = ctypes.c_ulong()
        attributes_of(display, window)
        x11.XTranslateCoordinates(display, window, root_window, 0, 0, ctypes.byref(x), ctypes.byref(y),
                                  ctypes.byref(child))
        return "%d,%d" % (x.value, y.value)
    if question == "map-state":
        return ("IsUnMapped", "IsUnviewable", "IsViewable")[attributes_of(display, window).map_state]
    if question == "atoms":
        name = words[1]
        if name == "WM_STATE":
            _, state = property_of(display, window, name, words=2)
            return ("Withdrawn", "Normal", "Zoom", "Iconic")[state[0]] if state else "none"
        _, atoms = property_of(display, window, name)
        return " ".join(atom_names(display, atoms)) or "none"
    if question == "icon-sizes":
        _, icon = property_of(display, window, "_NET_WM_ICON")
        sizes = []
        at = 0
        while at + 1 < len(icon):
            width, height = icon[at], icon[at + 1]
            sizes.append("%dx%d" % (width, height))
            at += 2 + width * height
        return " ".join(sizes) or "none"
    raise ValueError("not a question: " + question)


WINDOW_QUESTIONS = {"windows", "focus", "active", "window-manager", "size", "at", "map-state", "atoms",
                    "icon-sizes"}


def on_display(name, question, words):
    """A window question about another display, on a connection of its own for this question (that
    server may be gone by the next one)."""
    other = x11.XOpenDisplay(name.encode())
    if not other:
        raise ValueError(f"cannot open the display {name}")
    try:
        return window_answer(other, question, words)
    finally:
        x11.XCloseDisplay(other)


def shift_of(mask):
    shift = 0
    while mask and not mask & 1:
        mask >>= 1
        shift += 1
    return shift


STANDARD_MASKS = (0xFF0000, 0xFF00, 0xFF)


def capture_raw(x, y, w, h):
    """The region's pixel words as the server gives them, row after row without padding, and the
    colour masks."""
    image = x11.XGetImage(display, root, x, y, w, h, ALL_PLANES, ZPIXMAP)
    if not image:
        raise ValueError(f"no image of {w}x{h}+{x}+{y}")
    try:
        im = image.contents
        if im.bits_per_pixel != 32:
            raise ValueError(f"{im.bits_per_pixel} bits a pixel")
        raw = ctypes.string_at(im.data, im.bytes_per_line * h)
        masks = (im.red_mask, im.green_mask, im.blue_mask)
        line = im.bytes_per_line
    finally:
        x11.XDestroyImage(image)
    if line != w * 4:
        raw = b"".join(raw[row * line:row * line + w * 4] for row in range(h))
    return raw, masks


def capture(x, y, w, h):
    """The region as w * h pixel words (0xRRGGBB), row after row."""
    raw, masks = capture_raw(x, y, w, h)
    words = memoryview(raw).cast("I")
    if masks == STANDARD_MASKS:
        return [word & 0xFFFFFF for word in words]
    shifts = [shift_of(mask) for mask in masks]
    return [sum(((word >> s) & 0xFF) << (16 - 8 * i) for i, s in enumerate(shifts)) for word in words]


colour_bits = {}


def colour_bytes(x, y, w, h):
    """The region's pixels as bytes that hold their colours and nothing else (the unused byte of each
    word cleared), for a fingerprint: one whole-number AND over the region, not a step per pixel."""
    raw, masks = capture_raw(x, y, w, h)
    if masks != STANDARD_MASKS:
        return array.array("I", capture(x, y, w, h)).tobytes()
    if len(raw) not in colour_bits:
        colour_bits[len(raw)] = int.from_bytes(array.array("I", [0xFFFFFF]).tobytes() * (len(raw) // 4), "little")
    return (int.from_bytes(raw, "little") & colour_bits[len(raw)]).to_bytes(len(raw), "little")


def rgb(word):
    return (word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF


def luma(word):
    r, g, b = rgb(word)
    return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255


def answer(words):
    if words[0].startswith("@"):
        return on_display(words[0][1:], words[1], words[2:])
    question, numbers = words[0], words[1:]
    if question in WINDOW_QUESTIONS:
        return window_answer(display, question, numbers)
    if question == "saved-moves":
        try:
            with open(numbers[0], "rb") as stored:
                users = plistlib.load(stored)
            player = [user for user in users["users"] if user["name"] == users["selected_user_name"]][0]
            return str(player["save"]["movesMade"])
        except Exception:
            return "none"
    if question == "has-line":
        path, pattern = numbers[0], " ".join(numbers[1:])
        try:
            with open(path, "rb") as log:
                text = log.read().decode("utf-8", "replace")
        except OSError:
            return "no"
        return "yes" if re.search(pattern, text, re.MULTILINE) else "no"
    if question == "plist-has":
        path, name, key, item = numbers
        try:
            with open(path, "rb") as stored:
                users = plistlib.load(stored)
        except Exception:
            return "no"
        player = [user for user in users.get("users", []) if user.get("name") == name]
        return "yes" if player and item in player[0].get(key, []) else "no"
    numbers = [int(number) for number in numbers]
    if question == "colours":
        # The server held meanwhile, so that all the points come from one picture.
        x11.XGrabServer(display)
        try:
            seen = [rgb(capture(x, y, 1, 1)[0]) for x, y in zip(numbers[0::2], numbers[1::2])]
        finally:
            x11.XUngrabServer(display)
            x11.XFlush(display)
        return ",".join("%d %d %d" % colour for colour in seen)
    if question == "signature":
        return hashlib.sha1(colour_bytes(*numbers)).hexdigest()
    if question == "ink":
        pixels = capture(*numbers)
        return "%.6f" % (sum(1 for word in pixels if luma(word) < 0.5) / len(pixels))
    if question == "kinds":
        pixels = capture(*numbers)
        return "%d %.6f" % (len(set(pixels)), luma(pixels[0]))
    if question == "column":
        x, y, h = numbers
        return " ".join("%d,%d,%d" % rgb(word) for word in capture(x, y, 1, h))
    raise ValueError("not a question: " + question)


for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    try:
        reply = answer(words)
    except Exception as error:
        reply = "error " + str(error).replace("\n", " ")
    print(reply, flush=True)
