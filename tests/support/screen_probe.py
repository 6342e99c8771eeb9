#!/usr/bin/env python3
# Looks at the X screen ($DISPLAY) for a window script, one capture per question, in one process that
# lives as long as the script: starting a capture program per look costs more CPU than the look (and
# more than the game it watches) on a machine where making a process is dear.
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
# A region that does not lie on the screen, or a question not understood, answers "error ...".
import array
import ctypes
import hashlib
import plistlib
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


ZPIXMAP = 2
ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
for server_call in (x11.XGrabServer, x11.XUngrabServer, x11.XFlush):
    server_call.argtypes = [ctypes.c_void_p]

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


def shift_of(mask):
    shift = 0
    while mask and not mask & 1:
        mask >>= 1
        shift += 1
    return shift


def capture(x, y, w, h):
    """The region as w * h pixel words (0xRRGGBB), row after row."""
    image = x11.XGetImage(display, root, x, y, w, h, ALL_PLANES, ZPIXMAP)
    if not image:
        raise ValueError(f"no image of {w}x{h}+{x}+{y}")
    try:
        im = image.contents
        if im.bits_per_pixel != 32:
            raise ValueError(f"{im.bits_per_pixel} bits a pixel")
        raw = ctypes.string_at(im.data, im.bytes_per_line * h)
        masks = (im.red_mask, im.green_mask, im.blue_mask)
        per_line = im.bytes_per_line // 4
    finally:
        x11.XDestroyImage(image)
    words = memoryview(raw).cast("I")
    rows = [words[row * per_line:row * per_line + w] for row in range(h)]
    if masks == (0xFF0000, 0xFF00, 0xFF):
        return [word & 0xFFFFFF for row in rows for word in row]
    shifts = [shift_of(mask) for mask in masks]
    return [sum(((word >> s) & 0xFF) << (16 - 8 * i) for i, s in enumerate(shifts)) for row in rows for word in row]


def rgb(word):
    return (word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF


def luma(word):
    r, g, b = rgb(word)
    return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255


def answer(words):
    question, numbers = words[0], words[1:]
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
        return hashlib.sha1(array.array("I", capture(*numbers)).tobytes()).hexdigest()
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
