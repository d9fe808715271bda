#!/usr/bin/env python3
"""Draws the tree control's pictures and writes them with their resource
script: the check-box strips, the utility glyphs, the shaded expand
buttons, the panning pictures and the panning and header-split cursors.

    make_tree_pictures.py <output folder>

Pictures are drawn with the four colours that loading maps to the system
colours (white: window, silver: button face, grey: button shadow, black:
button text); magenta is transparent. The XP pictures use fixed colours.
"""
import os
import struct
import sys

MAGENTA = (255, 0, 255)
WHITE = (255, 255, 255)
SILVER = (192, 192, 192)
GREY = (128, 128, 128)
BLACK = (0, 0, 0)


class Picture:
    def __init__(self, width, height, fill=MAGENTA):
        self.width, self.height = width, height
        self.pixels = [[fill] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def rect(self, left, top, right, bottom, colour):
        """Fills left..right-1, top..bottom-1."""
        for y in range(top, bottom):
            for x in range(left, right):
                self.put(x, y, colour)

    def frame(self, left, top, right, bottom, colour):
        for x in range(left, right):
            self.put(x, top, colour)
            self.put(x, bottom - 1, colour)
        for y in range(top, bottom):
            self.put(left, y, colour)
            self.put(right - 1, y, colour)

    def paste(self, other, x0, y0):
        for y in range(other.height):
            for x in range(other.width):
                self.put(x0 + x, y0 + y, other.pixels[y][x])

    def bmp(self):
        """A 24-bit bottom-up bitmap file."""
        row = (self.width * 3 + 3) & ~3
        data = bytearray()
        for y in range(self.height - 1, -1, -1):
            line = bytearray()
            for r, g, b in self.pixels[y]:
                line += bytes((b, g, r))
            line += b"\0" * (row - len(line))
            data += line
        header = struct.pack("<IiiHHIIiiII", 40, self.width, self.height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
        return b"BM" + struct.pack("<IHHI", 14 + len(header) + len(data), 0, 0, 14 + len(header)) + header + data


def strip(pictures):
    size = pictures[0].height
    out = Picture(size * len(pictures), size)
    for i, p in enumerate(pictures):
        out.paste(p, i * size, 0)
    return out


# ---- Check images: 0 empty, 1-8 radio, 9-16 check box, 17-20 mixed,
# 21-24 button; each group normal, hot, pressed, disabled (radio and check
# box unchecked then checked).

TICK = [(3, 6), (4, 7), (5, 8), (6, 7), (7, 6), (8, 5), (9, 4)]


def check_mark(p, colour, style):
    """The mark inside a box whose inside spans 4..11."""
    if style == "tick":
        # A bolder tick that reaches the box's edge.
        for x, y in [(3, 7), (4, 8), (5, 9), (6, 8), (7, 7), (8, 6), (9, 5), (10, 4), (11, 3)]:
            for d in range(3):
                p.put(x, y + d - 1, colour)
    else:
        for x, y in TICK:
            for d in range(3):
                p.put(x + 1, y + d, colour)


def box(kind, state, checked, mixed):
    """kind: light, dark, lighttick, darktick, flat, xp."""
    p = Picture(16, 16)
    xp = kind == "xp"
    hot, pressed, disabled = state == 1, state == 2, state == 3
    if xp:
        border = (28, 81, 128) if not disabled else (202, 200, 187)
        inside = (244, 244, 240) if not pressed else (188, 188, 176)
        if hot:
            inside = (255, 240, 207)
        mark = (33, 161, 33) if not disabled else (202, 200, 187)
    else:
        border = GREY
        inside = WHITE if not (pressed or disabled) else SILVER
        mark = BLACK if not disabled else GREY
    p.rect(2, 2, 15, 15, inside)
    if kind in ("dark", "darktick"):
        p.frame(2, 2, 15, 15, BLACK if not disabled else GREY)
        p.frame(3, 3, 14, 14, GREY)
    elif kind == "flat" or xp:
        p.frame(2, 2, 15, 15, border if xp else (BLACK if not disabled else GREY))
    else:
        # Sunken: grey above and left, white below and right.
        p.frame(2, 2, 15, 15, WHITE)
        for x in range(2, 15):
            p.put(x, 2, GREY)
        for y in range(2, 15):
            p.put(2, y, GREY)
        for x in range(3, 14):
            p.put(x, 3, BLACK if not disabled else GREY)
        for y in range(3, 14):
            p.put(3, y, BLACK if not disabled else GREY)
    if hot and not xp:
        p.frame(4, 4, 13, 13, GREY)
    if mixed:
        p.rect(6, 6, 11, 11, mark if not xp else (33, 161, 33))
    elif checked:
        check_mark(p, mark, "tick" if kind in ("lighttick", "darktick") else "check")
    return p


def circle_points(cx, cy, r):
    pts = set()
    for y in range(-r, r + 1):
        for x in range(-r, r + 1):
            d = (x * x + y * y) ** 0.5
            if r - 0.6 <= d <= r + 0.4:
                pts.add((cx + x, cy + y))
    return pts


def radio(kind, state, checked):
    p = Picture(16, 16)
    xp = kind == "xp"
    hot, pressed, disabled = state == 1, state == 2, state == 3
    inside = WHITE if not (pressed or disabled) else SILVER
    if xp:
        inside = (244, 244, 240) if not pressed else (188, 188, 176)
    for y in range(16):
        for x in range(16):
            if (x - 8) ** 2 + (y - 8) ** 2 <= 30:
                p.put(x, y, inside)
    outline = (28, 81, 128) if xp else (BLACK if kind in ("dark", "darktick", "flat") else GREY)
    if disabled:
        outline = GREY
    for x, y in circle_points(8, 8, 6):
        p.put(x, y, outline)
    if hot:
        for x, y in circle_points(8, 8, 5):
            p.put(x, y, GREY if not xp else (255, 200, 60))
    if checked:
        dot = (33, 161, 33) if xp else (BLACK if not disabled else GREY)
        for y in range(16):
            for x in range(16):
                if (x - 8) ** 2 + (y - 8) ** 2 <= 5:
                    p.put(x, y, dot)
    return p


def push_button(kind, state):
    p = Picture(16, 16)
    pressed, disabled = state == 2, state == 3
    p.rect(1, 1, 15, 15, SILVER)
    light, dark = (GREY, WHITE) if pressed else (WHITE, GREY)
    for x in range(1, 15):
        p.put(x, 1, light)
        p.put(x, 14, dark)
    for y in range(1, 15):
        p.put(1, y, light)
        p.put(14, y, dark)
    p.frame(0, 0, 16, 16, BLACK if not disabled else GREY)
    return p


def check_strip(kind):
    pictures = [Picture(16, 16)]
    for checked in (False, True):
        for state in range(4):
            pictures.append(radio(kind, state, checked))
    for checked in (False, True):
        for state in range(4):
            pictures.append(box(kind, state, checked, False))
    for state in range(4):
        pictures.append(box(kind, state, True, True))
    for state in range(4):
        pictures.append(push_button(kind, state))
    return strip(pictures)


# ---- Utility glyphs: drop marks left and right, sort glyphs down and up
# (twice: plain and themed), three parts of a hot bar.

def triangle(down, colour):
    p = Picture(16, 16)
    for i in range(5):
        y = 5 + i if down else 10 - i
        p.rect(4 + i, y, 12 - i, y + 1, colour)
    return p


def arrow(left):
    p = Picture(16, 16)
    for i in range(5):
        x = 3 + i if left else 12 - i
        p.rect(x, 8 - i, x + 1, 9 + i, BLACK)
    if left:
        p.rect(8, 6, 14, 11, BLACK)
    else:
        p.rect(2, 6, 8, 11, BLACK)
    return p


def hot_bar(part):
    p = Picture(16, 16)
    orange = (255, 200, 60)
    if part == 0:
        p.rect(1, 13, 16, 16, orange)
        p.put(0, 14, orange)
    elif part == 1:
        p.rect(0, 13, 16, 16, orange)
    else:
        p.rect(0, 13, 15, 16, orange)
        p.put(15, 14, orange)
    return p


def utility_strip():
    return strip([arrow(True), arrow(False), triangle(True, GREY), triangle(False, GREY), triangle(True, BLACK),
                  triangle(False, BLACK), hot_bar(0), hot_bar(1), hot_bar(2)])


# ---- Shaded expand buttons (9 by 9).

def shaded_button(plus):
    p = Picture(9, 9)
    for y in range(1, 8):
        shade = 255 - y * 6
        p.rect(1, y, 8, y + 1, (shade, shade, shade - 10))
    p.frame(0, 0, 9, 9, (122, 152, 175))
    for corner in ((0, 0), (8, 0), (0, 8), (8, 8)):
        p.put(corner[0], corner[1], MAGENTA)
    p.rect(2, 4, 7, 5, BLACK)
    if plus:
        p.rect(4, 2, 5, 7, BLACK)
    return p


# ---- Panning: 32 by 32 pictures and cursors.

def panning_picture(horizontal, vertical):
    p = Picture(32, 32)
    for y in range(32):
        for x in range(32):
            d = ((x - 15.5) ** 2 + (y - 15.5) ** 2) ** 0.5
            if d <= 14:
                p.put(x, y, WHITE)
            if 13 <= d <= 15:
                p.put(x, y, BLACK)
    p.rect(14, 14, 18, 18, BLACK)
    for i in range(4):
        if vertical:
            p.rect(16 - i - 1, 5 + i, 16 + i + 1, 6 + i, BLACK)
            p.rect(16 - i - 1, 26 - i, 16 + i + 1, 27 - i, BLACK)
        if horizontal:
            p.rect(5 + i, 16 - i - 1, 6 + i, 16 + i + 1, BLACK)
            p.rect(26 - i, 16 - i - 1, 27 - i, 16 + i + 1, BLACK)
    return p


def cursor(directions):
    """A 32 by 32 cursor: a dot with arrows; directions as a set of n, s, e, w
    and the diagonals; 'split' draws the header splitter."""
    shape = [[None] * 32 for _ in range(32)]  # None clear, 0 black, 1 white

    def put(x, y, v):
        if 0 <= x < 32 and 0 <= y < 32:
            shape[y][x] = v

    def blob(x, y, v, r=1):
        for dy in range(-r, r + 1):
            for dx in range(-r, r + 1):
                put(x + dx, y + dy, v)

    if directions == "split":
        for y in range(6, 26):
            blob(15, y, 1)
            blob(17, y, 1)
        for y in range(6, 26):
            put(15, y, 0)
            put(17, y, 0)
        for i in range(4):
            for y in range(16 - i, 17 + i):
                put(10 + i, y, 0)
                put(22 - i, y, 0)
        return shape, (16, 16)
    for y in range(14, 19):
        for x in range(14, 19):
            put(x, y, 0)
    steps = {"n": (0, -1), "s": (0, 1), "e": (1, 0), "w": (-1, 0),
             "ne": (1, -1), "nw": (-1, -1), "se": (1, 1), "sw": (-1, 1)}
    for d in directions:
        dx, dy = steps[d]
        for k in range(4, 13):
            put(16 + dx * k, 16 + dy * k, 0)
        # The head: a small wedge at the tip.
        tip = (16 + dx * 13, 16 + dy * 13)
        for k in range(1, 4):
            if dx == 0:
                for s in range(-k, k + 1):
                    put(tip[0] + s, tip[1] - dy * k, 0)
            elif dy == 0:
                for s in range(-k, k + 1):
                    put(tip[0] - dx * k, tip[1] + s, 0)
            else:
                for s in range(0, k + 1):
                    put(tip[0] - dx * k, tip[1] - dy * s, 0)
                    put(tip[0] - dx * s, tip[1] - dy * k, 0)
    # A white rim around everything black, so the cursor shows on dark rows.
    rim = [row[:] for row in shape]
    for y in range(32):
        for x in range(32):
            if shape[y][x] == 0:
                for dy in (-1, 0, 1):
                    for dx in (-1, 0, 1):
                        if 0 <= x + dx < 32 and 0 <= y + dy < 32 and shape[y + dy][x + dx] is None:
                            rim[y + dy][x + dx] = 1
    return rim, (16, 16)


def cur_file(shape, hotspot):
    """A monochrome 32 by 32 cursor file."""
    xor = bytearray()
    and_mask = bytearray()
    for y in range(31, -1, -1):
        xbits = 0
        abits = 0
        for x in range(32):
            v = shape[y][x]
            xbits = (xbits << 1) | (1 if v == 1 else 0)
            abits = (abits << 1) | (1 if v is None else 0)
        xor += struct.pack(">I", xbits)
        and_mask += struct.pack(">I", abits)
    header = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 1, 0, len(xor) + len(and_mask), 0, 0, 2, 0)
    palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    image = header + palette + bytes(xor) + bytes(and_mask)
    return (struct.pack("<HHH", 0, 2, 1) +
            struct.pack("<BBBBHHII", 32, 32, 0, 0, hotspot[0], hotspot[1], len(image), 6 + 16) + image)


def write_if_changed(path, data):
    """Writes the file only when its bytes change: the build is configured
    again on every build, and a file rewritten alike would have every
    program that links the tree built again."""
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    with open(path, "wb") as f:
        f.write(data)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    bitmaps = {
        "DT_CHECK_LIGHT": check_strip("light"),
        "DT_CHECK_DARK": check_strip("dark"),
        "DT_TICK_LIGHT": check_strip("lighttick"),
        "DT_TICK_DARK": check_strip("darktick"),
        "DT_FLAT": check_strip("flat"),
        "DT_XP": check_strip("xp"),
        "DT_UTILITIES": utility_strip(),
        "DT_XPBUTTONPLUS": shaded_button(True),
        "DT_XPBUTTONMINUS": shaded_button(False),
        "DT_MOVEALL": panning_picture(True, True),
        "DT_MOVEEW": panning_picture(True, False),
        "DT_MOVENS": panning_picture(False, True),
    }
    cursors = {
        "DT_MOVEALL": "nsew", "DT_MOVEEW": "ew", "DT_MOVENS": "ns",
        "DT_MOVEN": ["n"], "DT_MOVES": ["s"], "DT_MOVEE": ["e"], "DT_MOVEW": ["w"],
        "DT_MOVENE": ["ne"], "DT_MOVENW": ["nw"], "DT_MOVESE": ["se"], "DT_MOVESW": ["sw"],
        "DT_HEADERSPLIT": "split",
    }
    lines = ["#pragma code_page(65001)"]
    for name, picture in bitmaps.items():
        path = os.path.join(out, name.lower() + ".bmp")
        write_if_changed(path, picture.bmp())
        lines.append('%s BITMAP "%s"' % (name, path.replace("\\", "/")))
    for name, directions in cursors.items():
        if directions == "split":
            shape, hotspot = cursor("split")
        else:
            shape, hotspot = cursor(list(directions) if isinstance(directions, str) else directions)
        path = os.path.join(out, name.lower() + ".cur")
        write_if_changed(path, cur_file(shape, hotspot))
        lines.append('%s CURSOR "%s"' % (name, path.replace("\\", "/")))
    write_if_changed(os.path.join(out, "tree_pictures.rc"), ("\n".join(lines) + "\n").encode("utf-8"))


if __name__ == "__main__":
    main()
