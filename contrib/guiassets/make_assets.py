#!/usr/bin/env python3
"""Draws the GUI's icons, images and busy-animation frames and writes the main resource list.

Standard library only, so anyone can redraw the set. The output is committed: run this after a
change and commit what it wrote. Usage: make_assets.py [source root], default the tree holding it.
"""

import math
import os
import struct
import sys
import zlib

# Icons every theme carries, and the ones that only "light" has.
COMMON_ICONS = [
    "about", "about_qt", "add", "address-book", "browse",
    "connect_0", "connect_1", "connect_2", "connect_3", "connect_4", "debugwindow",
    "vrkblue_address-book", "vrkblue_editcopy", "vrkblue_editpaste", "vrkblue_remove",
    "edit", "editcopy", "editpaste", "export", "eye", "eye_minus", "eye_plus", "filesave",
    "fontbigger", "fontsmaller", "hd_disabled", "hd_enabled", "history", "key", "lock_closed",
    "lock_open", "locked_history", "masternodes", "network_disabled", "options", "overview",
    "quit", "receiving_addresses", "remove", "send", "synced",
    "transaction_0", "transaction_1", "transaction_2", "transaction_3", "transaction_4", "transaction_5",
    "transaction_abandoned", "transaction_confirmed", "transaction_conflicted",
    "tx_inout", "tx_input", "tx_mined", "tx_output", "verify",
]
LIGHT_ONLY_ICONS = [
    "application", "assets", "available", "candy", "close", "immature", "locked", "max", "min",
    "pending", "restore", "slider", "start", "stop", "total",
]
# The title bar's window buttons: strips of four 40 x 30 frames (normal, under the mouse, pressed,
# unused) that its style sheet slices.
WINDOW_BUTTONS = ("min", "max", "restore", "close")
IMAGES = [
    "about", "checked", "unchecked", "splash", "splash_testnet", "vesk_logo_horizontal",
    "vrkblue_downArrow", "vrkblue_downArrow_small", "vrkblue_leftArrow_small",
    "vrkblue_rightArrow_small", "vrkblue_upArrow_small", "vrkblue_list",
    "vrkblue_qtreeview_selected", "vrkblue_walletFrame_bg",
]
THEMES = {
    # name: (accent colour, dark surface colour)
    "light": ((0x1C, 0x75, 0xBC), (0x0E, 0x2A, 0x47)),
    "trad": ((0x3A, 0x3A, 0x3A), (0x20, 0x20, 0x20)),
    "divizede": ((0x6A, 0x3D, 0x9A), (0x2B, 0x17, 0x40)),
    "vrkblue": ((0x10, 0x4E, 0x8B), (0x06, 0x1E, 0x3C)),
}
SPINNER_FRAMES = 36


def icons_of(theme):
    return COMMON_ICONS + LIGHT_ONLY_ICONS if theme == "light" else list(COMMON_ICONS)


def images_of(theme):
    names = list(IMAGES)
    if theme != "light":
        names.remove("vrkblue_list")
    if theme == "trad":
        names.remove("checked")
        names.remove("unchecked")
    return names


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


class Canvas:
    """Float RGBA canvas with coverage-sampled shapes, so edges come out smooth."""

    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [[list(fill) for _ in range(w)] for _ in range(h)]

    def blend(self, x, y, colour, cover):
        if cover <= 0 or not (0 <= x < self.w and 0 <= y < self.h):
            return
        r, g, b = colour[:3]
        a = (colour[3] if len(colour) > 3 else 255) / 255.0 * cover
        dst = self.px[y][x]
        da = dst[3] / 255.0
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        for i, c in enumerate((r, g, b)):
            dst[i] = (c * a + dst[i] * da * (1 - a)) / oa
        dst[3] = oa * 255

    def shape(self, inside, colour, box=None, samples=4):
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.w, int(math.ceil(x1))), min(self.h, int(math.ceil(y1)))
        step = 1.0 / samples
        for y in range(y0, y1):
            for x in range(x0, x1):
                hits = 0
                for sy in range(samples):
                    for sx in range(samples):
                        if inside(x + (sx + 0.5) * step, y + (sy + 0.5) * step):
                            hits += 1
                self.blend(x, y, colour, hits / (samples * samples))

    def circle(self, cx, cy, r, colour):
        self.shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, colour, (cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1))

    def ring(self, cx, cy, r, width, colour):
        ri = r - width
        self.shape(lambda x, y: ri * ri <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r, colour,
                   (cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1))

    def rect(self, x0, y0, x1, y1, colour):
        self.shape(lambda x, y: x0 <= x <= x1 and y0 <= y <= y1, colour, (x0 - 1, y0 - 1, x1 + 1, y1 + 1))

    def polygon(self, points, colour):
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]

        def inside(x, y):
            hit = False
            j = len(points) - 1
            for i in range(len(points)):
                xi, yi = points[i]
                xj, yj = points[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    hit = not hit
                j = i
            return hit

        self.shape(inside, colour, (min(xs) - 1, min(ys) - 1, max(xs) + 1, max(ys) + 1))

    def line(self, x0, y0, x1, y1, width, colour):
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / length * width / 2, dx / length * width / 2
        self.polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], colour)

    def rows(self):
        return [[tuple(max(0, min(255, int(round(c)))) for c in p) for p in row] for row in self.px]

    def save(self, path):
        write_png(path, self.w, self.h, self.rows())


WHITE = (255, 255, 255, 255)

# A 5 x 7 block alphabet for the few words the images carry.
FONT = {
    "V": ["X...X", "X...X", "X...X", "X...X", ".X.X.", ".X.X.", "..X.."],
    "E": ["XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "XXXXX"],
    "S": [".XXXX", "X....", "X....", ".XXX.", "....X", "....X", "XXXX."],
    "K": ["X...X", "X..X.", "X.X..", "XX...", "X.X..", "X..X.", "X...X"],
    "C": [".XXXX", "X....", "X....", "X....", "X....", "X....", ".XXXX"],
    "O": [".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."],
    "R": ["XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"],
    "T": ["XXXXX", "..X..", "..X..", "..X..", "..X..", "..X..", "..X.."],
    "N": ["X...X", "XX..X", "X.X.X", "X..XX", "X...X", "X...X", "X...X"],
    " ": [".....", ".....", ".....", ".....", ".....", ".....", "....."],
}


def text(canvas, x, y, word, cell, colour):
    for ch in word:
        for row, bits in enumerate(FONT[ch]):
            for col, bit in enumerate(bits):
                if bit == "X":
                    canvas.rect(x + col * cell, y + row * cell, x + (col + 1) * cell - 0.6, y + (row + 1) * cell - 0.6, colour)
        x += 6 * cell
    return x


def emblem(canvas, cx, cy, r):
    """The coin: a warm disc with a white V inside a ring."""
    canvas.circle(cx, cy, r, (0xE0, 0x30, 0x30, 255))
    canvas.circle(cx - r * 0.15, cy - r * 0.15, r * 0.78, (0xF0, 0x60, 0x30, 255))
    canvas.ring(cx, cy, r * 0.86, r * 0.07, (255, 255, 255, 230))
    w = r * 0.16
    canvas.line(cx - r * 0.45, cy - r * 0.40, cx, cy + r * 0.45, w, WHITE)
    canvas.line(cx + r * 0.45, cy - r * 0.40, cx, cy + r * 0.45, w, WHITE)


def gradient(canvas, top, bottom):
    for y in range(canvas.h):
        t = y / max(1, canvas.h - 1)
        c = [top[i] + (bottom[i] - top[i]) * t for i in range(3)]
        for x in range(canvas.w):
            canvas.px[y][x] = [c[0], c[1], c[2], 255]


# The sidebar's tabs, drawn light: the sidebar is blue in every theme.
SIDEBAR_ICONS = (
    "overview", "send", "receiving_addresses", "history", "locked_history",
    "application", "assets", "candy", "masternodes",
)
GREY = (0x90, 0x90, 0x90, 255)
RED = (0xC0, 0x20, 0x20, 255)
ORANGE = (0xE0, 0x8A, 0x10, 255)


def draw_icon(name, accent, dark):
    """One picture per action or mark; names that mean the same thing in another theme's words
    (the "vrkblue_" copies) share it."""
    s = 32
    cv = Canvas(s, s)
    base = name.replace("vrkblue_", "")
    sidebar = base in SIDEBAR_ICONS
    if sidebar:
        # White shapes with the theme's dark colour for inner marks: legible on the sidebar's blue,
        # and, by the shadow added below, on the light menus too.
        c, light, mark = WHITE, (0xCC, 0xDD, 0xEE, 255), dark + (255,)
    else:
        c, light, mark = accent + (255,), tuple(min(255, v + 90) for v in accent) + (255,), WHITE

    def padlock(cx, cy, k, fill, hole, open_=False):
        cv.rect(cx - 9 * k, cy - 2 * k, cx + 9 * k, cy + 12 * k, fill)
        cv.ring(cx, cy - 3 * k - (4 * k if open_ else 0), 7 * k, 2.5 * k, fill)
        cv.circle(cx, cy + 5 * k, 2.5 * k, hole)

    def eye():
        cv.shape(lambda x, y: ((x - 16) / 13) ** 2 + ((y - 14) / 8) ** 2 <= 1, c)
        cv.circle(16, 14, 4.5, WHITE)

    def badge(sign):
        cv.circle(24, 24, 7, GREY if sign == "-" else (0x20, 0x90, 0x40, 255))
        cv.rect(20, 23, 28, 25, WHITE)
        if sign == "+":
            cv.rect(23, 20, 25, 28, WHITE)

    def letter_a(x0, y0, h, w):
        top = (x0 + h * 0.36, y0)
        cv.line(x0, y0 + h, top[0], top[1], w, c)
        cv.line(top[0], top[1], x0 + h * 0.72, y0 + h, w, c)
        cv.rect(x0 + h * 0.18, y0 + h * 0.6, x0 + h * 0.54, y0 + h * 0.6 + w * 0.8, c)

    def sheet(x0, y0, x1, y1, fill):
        cv.rect(x0, y0, x1, y1, fill)
        for k in range(3):
            cv.rect(x0 + 3, y0 + 4 + k * 4, x1 - 3, y0 + 5.5 + k * 4, WHITE)

    if base.startswith("connect_"):
        bars = int(base[-1])
        for i in range(4):
            h = 6 + i * 6
            cv.rect(4 + i * 7, 28 - h, 8 + i * 7, 28, c if i < bars else (0xC8, 0xC8, 0xC8, 255))
    elif base == "network_disabled":
        for i in range(4):
            cv.rect(4 + i * 7, 22 - i * 6, 8 + i * 7, 28, (0xC8, 0xC8, 0xC8, 255))
        cv.line(4, 4, 28, 28, 3, RED)
    elif base.startswith("transaction_") and base[-1].isdigit():
        # Clock faces filling up with confirmations.
        n = int(base[-1])
        cv.ring(16, 16, 13, 2.5, c)
        for i in range(n):
            a0 = -math.pi / 2 + i * 2 * math.pi / 6
            a1 = a0 + 2 * math.pi / 6
            cv.polygon([(16, 16)] + [(16 + 10 * math.cos(a0 + (a1 - a0) * k / 6), 16 + 10 * math.sin(a0 + (a1 - a0) * k / 6)) for k in range(7)], c)
    elif base in ("add", "max"):
        cv.circle(16, 16, 13, c)
        cv.rect(9, 14.5, 23, 17.5, WHITE)
        if base != "max":
            cv.rect(14.5, 9, 17.5, 23, WHITE)
    elif base in ("fontbigger", "fontsmaller"):
        if base == "fontbigger":
            letter_a(3, 4, 24, 3.5)
        else:
            letter_a(5, 12, 15, 2.5)
        badge("+" if base == "fontbigger" else "-")
    elif base in ("eye_plus", "eye_minus"):
        eye()
        badge("+" if base == "eye_plus" else "-")
    elif base == "quit":
        # The power sign: a broken ring with a bar through the gap.
        cv.shape(lambda x, y: 81 <= (x - 16) ** 2 + (y - 17) ** 2 <= 144 and not (y < 14 and abs(x - 16) < 5), c)
        cv.rect(14.5, 3, 17.5, 16, c)
    elif base in ("remove", "min", "close", "stop", "transaction_abandoned"):
        cv.circle(16, 16, 13, GREY if base == "transaction_abandoned" else c)
        if base in ("remove", "close", "transaction_abandoned"):
            cv.line(10, 10, 22, 22, 3, WHITE)
            cv.line(22, 10, 10, 22, 3, WHITE)
        elif base == "stop":
            cv.rect(11, 11, 21, 21, WHITE)
        else:
            cv.rect(9, 14.5, 23, 17.5, WHITE)
    elif base == "send":
        cv.polygon([(4, 18), (28, 4), (20, 28), (16, 20)], c)
        cv.line(16, 20, 28, 4, 1.5, mark)
    elif base == "tx_output":
        # Out of the tray, upwards.
        cv.rect(4, 24, 28, 28, c)
        cv.polygon([(16, 3), (26, 13), (20, 13), (20, 21), (12, 21), (12, 13), (6, 13)], c)
    elif base == "export":
        # A sheet with an arrow leaving it to the right.
        cv.rect(4, 4, 18, 28, light)
        cv.polygon([(30, 16), (21, 8), (21, 13), (10, 13), (10, 19), (21, 19), (21, 24)], c)
    elif base == "receiving_addresses":
        cv.polygon([(16, 28), (5, 15), (12, 15), (12, 4), (20, 4), (20, 15), (27, 15)], c)
    elif base == "tx_input":
        # Down into the tray.
        cv.rect(4, 24, 28, 28, c)
        cv.polygon([(16, 22), (6, 12), (12, 12), (12, 3), (20, 3), (20, 12), (26, 12)], c)
    elif base == "tx_inout":
        cv.polygon([(4, 10), (14, 3), (14, 17)], c)
        cv.polygon([(28, 22), (18, 15), (18, 29)], light)
    elif base in ("lock_closed", "lock_open"):
        padlock(16, 16, 1, c, WHITE, open_=base == "lock_open")
    elif base == "locked":
        # The padlock over a coin: an amount that cannot be spent yet.
        cv.circle(11, 21, 9, light)
        cv.ring(11, 21, 9, 1.5, c)
        padlock(21, 14, 0.6, c, WHITE)
    elif base == "locked_history":
        for k in range(3):
            cv.rect(3, 5 + k * 7, 17, 8 + k * 7, c)
        padlock(22, 16, 0.75, c, mark)
    elif base == "key":
        cv.ring(10, 16, 7, 3, c)
        cv.rect(16, 14.5, 29, 17.5, c)
        cv.rect(22, 17, 25, 22, c)
        cv.rect(26.5, 17, 29, 21, c)
    elif base in ("hd_enabled", "hd_disabled"):
        # A key tree: one seed, two branches, four leaves.
        ink = c if base == "hd_enabled" else GREY
        for x in (9, 23):
            cv.line(16, 7, x, 16, 2, ink)
            for dx in (-4, 4):
                cv.line(x, 16, x + dx, 25, 2, ink)
                cv.circle(x + dx, 25, 3, ink)
            cv.circle(x, 16, 3.5, ink)
        cv.circle(16, 7, 4.5, ink)
        if base == "hd_disabled":
            cv.line(4, 28, 28, 4, 2.5, RED)
    elif base == "synced":
        cv.circle(16, 16, 13, c)
        cv.line(9, 16, 14, 21, 3, WHITE)
        cv.line(14, 21, 23, 11, 3, WHITE)
    elif base == "transaction_confirmed":
        # The clock face full, with a tick: the confirmations are all there.
        cv.ring(16, 16, 13, 2.5, c)
        cv.line(9, 16, 14, 21, 3, c)
        cv.line(14, 21, 23, 11, 3, c)
    elif base == "verify":
        # A shield with a tick.
        cv.polygon([(16, 3), (28, 7), (27, 18), (16, 29), (5, 18), (4, 7)], c)
        cv.line(10, 15, 14, 20, 2.5, WHITE)
        cv.line(14, 20, 22, 10, 2.5, WHITE)
    elif base in ("checked", "available"):
        cv.rect(4, 4, 28, 28, c)
        cv.line(9, 16, 14, 21, 3, WHITE)
        cv.line(14, 21, 23, 11, 3, WHITE)
    elif base in ("transaction_conflicted", "pending"):
        cv.polygon([(16, 3), (29, 27), (3, 27)], ORANGE if base != "pending" else c)
        cv.rect(14.5, 10, 17.5, 20, WHITE)
        cv.rect(14.5, 22, 17.5, 25, WHITE)
    elif base == "immature":
        # An hourglass: the coins are still ripening.
        cv.rect(7, 3, 25, 6, c)
        cv.rect(7, 26, 25, 29, c)
        cv.polygon([(9, 6), (23, 6), (17, 16), (23, 26), (9, 26), (15, 16)], light)
        cv.polygon([(11, 24), (21, 24), (16, 19)], c)
    elif base == "overview":
        for x, y in ((4, 4), (17, 4), (4, 17), (17, 17)):
            cv.rect(x, y, x + 11, y + 11, c)
    elif base == "total":
        # Three amounts summed under a double rule.
        for k in range(3):
            cv.rect(8, 4 + k * 6, 26, 7 + k * 6, c)
        cv.rect(4, 22, 28, 24, c)
        cv.rect(4, 26, 28, 28, c)
    elif base == "application":
        # Program tiles.
        for i in range(3):
            for j in range(3):
                cv.rect(4 + i * 9, 4 + j * 9, 10 + i * 9, 10 + j * 9, c)
    elif base == "assets":
        # A pile of tokens.
        for k in range(3):
            y = 23 - k * 7
            cv.shape(lambda x, yy, y=y: ((x - 16) / 12) ** 2 + ((yy - y) / 5) ** 2 <= 1, c)
            cv.shape(lambda x, yy, y=y: ((x - 16) / 8) ** 2 + ((yy - y) / 2.2) ** 2 <= 1, mark)
    elif base == "masternodes":
        # Nodes joined in a net.
        pts = ((16, 6), (6, 25), (26, 25))
        for i in range(3):
            a, b = pts[i], pts[(i + 1) % 3]
            cv.line(a[0], a[1], b[0], b[1], 2.5, c)
        for x, y in pts:
            cv.circle(x, y, 5, c)
            cv.circle(x, y, 2, mark)
    elif base == "history":
        cv.rect(5, 5, 27, 27, c)
        for k in range(3):
            cv.rect(9, 10 + k * 5, 23, 12 + k * 5, mark)
    elif base == "debugwindow":
        # A console: a prompt and the cursor.
        cv.rect(3, 5, 29, 27, c)
        cv.line(8, 11, 13, 16, 2.5, WHITE)
        cv.line(13, 16, 8, 21, 2.5, WHITE)
        cv.rect(15, 20, 23, 22.5, WHITE)
    elif base == "tx_mined":
        # A cut stone: a coin won by mining.
        cv.polygon([(9, 5), (23, 5), (29, 12), (16, 28), (3, 12)], c)
        cv.polygon([(3, 12), (29, 12), (16, 28)], light)
    elif base == "slider":
        cv.circle(16, 16, 12, c)
        cv.circle(16, 16, 5, WHITE)
    elif base == "restore":
        cv.rect(5, 5, 27, 27, c)
        cv.rect(9, 9, 23, 23, WHITE)
    elif base == "address-book":
        cv.rect(8, 4, 26, 28, c)
        cv.rect(5, 7, 8, 25, light)
        cv.circle(17, 13, 3.5, WHITE)
        cv.shape(lambda x, y: ((x - 17) / 6) ** 2 + ((y - 23) / 4) ** 2 <= 1 and y <= 23, WHITE)
    elif base == "browse":
        # A folder.
        cv.rect(3, 7, 14, 11, c)
        cv.rect(3, 10, 29, 27, c)
        cv.rect(5, 14, 27, 15.5, light)
    elif base == "edit":
        # A pencil.
        cv.line(8, 24, 24, 8, 6, c)
        cv.polygon([(4, 28), (5, 21), (11, 27)], light)
        cv.line(22, 6, 26, 10, 6, light)
    elif base == "editcopy":
        sheet(4, 3, 20, 23, light)
        sheet(12, 9, 28, 29, c)
    elif base == "editpaste":
        # A clipboard.
        cv.rect(6, 6, 26, 29, c)
        cv.rect(11, 3, 21, 9, light)
        cv.rect(9, 11, 23, 26, WHITE)
        for k in range(3):
            cv.rect(11, 14 + k * 4, 21, 15.5 + k * 4, c)
    elif base == "filesave":
        # A floppy disc.
        cv.polygon([(4, 4), (24, 4), (28, 8), (28, 28), (4, 28)], c)
        cv.rect(9, 4, 21, 11, WHITE)
        cv.rect(17, 5.5, 19.5, 9.5, c)
        cv.rect(8, 16, 24, 28, WHITE)
    elif base == "candy":
        pink = (0xFF, 0xC0, 0xD8, 255) if sidebar else (0xE8, 0x4A, 0x8A, 255)
        cv.circle(16, 16, 8, pink)
        cv.polygon([(8, 16), (2, 10), (2, 22)], pink)
        cv.polygon([(24, 16), (30, 10), (30, 22)], pink)
    elif base == "eye":
        eye()
    elif base == "start":
        cv.polygon([(9, 5), (27, 16), (9, 27)], c)
    elif base == "about":
        # The information sign.
        cv.circle(16, 16, 13, c)
        cv.circle(16, 9.5, 2.2, WHITE)
        cv.rect(14.2, 13, 17.8, 24, WHITE)
    elif base == "about_qt":
        # A Q: ring and tail.
        cv.circle(16, 16, 13, c)
        cv.ring(15, 15, 8, 2.5, WHITE)
        cv.line(17, 17, 24, 24, 3, WHITE)
    elif base == "options":
        # A cog.
        for k in range(8):
            a = k * math.pi / 4
            cv.line(16 + 6 * math.cos(a), 16 + 6 * math.sin(a), 16 + 14 * math.cos(a), 16 + 14 * math.sin(a), 5, c)
        cv.circle(16, 16, 10, c)
        cv.circle(16, 16, 4, WHITE)
    else:
        raise ValueError(name)
    if sidebar:
        # A soft dark edge below and right, so the light shapes also read on a white menu.
        shadow = Canvas(s, s)
        for y in range(s - 1):
            for x in range(s - 1):
                a = cv.px[y][x][3]
                if a:
                    shadow.blend(x + 1, y + 1, dark, a / 255.0 * 0.6)
        for y in range(s):
            for x in range(s):
                r, g, b, a = cv.px[y][x]
                if a:
                    shadow.blend(x, y, (r, g, b, a), 1.0)
        cv = shadow
    return cv


def draw_window_button(name):
    cv = Canvas(160, 30)
    glyph = (0x33, 0x33, 0x33, 255)
    backs = [None, (0xCA, 0xE8, 0xFF, 255), (0x91, 0xC9, 0xF7, 255), None]
    if name == "close":
        backs[1:3] = [(0xE8, 0x11, 0x23, 255), (0xB0, 0x0D, 0x1A, 255)]

    def outline(x0, y0, x1, y1, ink, w=1.5):
        cv.rect(x0, y0, x1, y0 + w, ink)
        cv.rect(x0, y1 - w, x1, y1, ink)
        cv.rect(x0, y0, x0 + w, y1, ink)
        cv.rect(x1 - w, y0, x1, y1, ink)

    for frame, back in enumerate(backs):
        x = frame * 40
        if back:
            cv.rect(x, 0, x + 40, 30, back)
        ink = WHITE if name == "close" and back else glyph
        if name == "min":
            cv.rect(x + 14, 15, x + 26, 16.5, ink)
        elif name == "max":
            outline(x + 14, 9, x + 26, 21, ink)
        elif name == "restore":
            # The window behind shows only where the front one does not cover it.
            cv.rect(x + 17, 7, x + 27, 8.5, ink)
            cv.rect(x + 25.5, 7, x + 27, 18, ink)
            cv.rect(x + 17, 7, x + 18.5, 11, ink)
            cv.rect(x + 24, 16.5, x + 27, 18, ink)
            outline(x + 13, 11, x + 24, 22, ink)
        else:
            cv.line(x + 14, 9, x + 26, 21, 1.5, ink)
            cv.line(x + 26, 9, x + 14, 21, 1.5, ink)
    return cv


def draw_image(name, accent, dark):
    if name in ("splash", "splash_testnet"):
        # The splash paints its texts in grey on the lower band (baselines 470 to 515) and the
        # start-up messages along the bottom edge, so that band stays light.
        w, h, band = 480, 540, 436
        cv = Canvas(w, h, WHITE)
        top = Canvas(w, band)
        gradient(top, dark, tuple(min(255, v + 30) for v in accent))
        cv.px[:band] = top.px
        cv.rect(0, band, w, band + 2.5, accent + (255,))
        emblem(cv, w / 2, 170, 100)
        cell = 5
        word = "VESK CORE"
        width = len(word) * 6 * cell
        text(cv, (w - width) / 2, 305, word, cell, WHITE)
        if name == "splash_testnet":
            tw = len("TESTNET") * 6 * cell * 0.6
            text(cv, (w - tw) / 2, 370, "TESTNET", cell * 0.6, (0xFF, 0xD0, 0x40, 255))
        return cv
    if name == "about":
        # A tall strip beside the about text: the coin on top, the name read downwards.
        w, h = 96, 564
        cv = Canvas(w, h)
        gradient(cv, dark, tuple(min(255, v + 30) for v in accent))
        emblem(cv, w / 2, 62, 36)
        cell = 4
        for i, ch in enumerate("VESK"):
            text(cv, (w - 5 * cell) / 2, 140 + i * 9 * cell, ch, cell, WHITE)
        return cv
    if name == "vesk_logo_horizontal":
        cv = Canvas(200, 48)
        emblem(cv, 24, 24, 20)
        text(cv, 54, 10, "VESK", 4, accent + (255,))
        return cv
    if name in ("checked", "unchecked"):
        cv = Canvas(16, 16)
        cv.rect(1, 1, 15, 15, (0x90, 0x90, 0x90, 255))
        cv.rect(2, 2, 14, 14, WHITE)
        if name == "checked":
            cv.line(4, 8, 7, 11, 2, accent + (255,))
            cv.line(7, 11, 12, 4.5, 2, accent + (255,))
        return cv
    if "Arrow" in name:
        s = 12 if name.endswith("_small") else 16
        cv = Canvas(s, s)
        m = s / 2
        d = name.split("_")[1].replace("Arrow", "")
        pts = {
            "down": [(2, m - 2), (s - 2, m - 2), (m, m + 3)],
            "up": [(2, m + 2), (s - 2, m + 2), (m, m - 3)],
            "left": [(m + 2, 2), (m + 2, s - 2), (m - 3, m)],
            "right": [(m - 2, 2), (m - 2, s - 2), (m + 3, m)],
        }[d]
        cv.polygon(pts, (0x55, 0x55, 0x55, 255))
        return cv
    if name == "vrkblue_list":
        cv = Canvas(16, 16)
        for k in range(3):
            cv.rect(2, 3 + k * 4, 14, 4.5 + k * 4, accent + (255,))
        return cv
    if name == "vrkblue_qtreeview_selected":
        cv = Canvas(8, 24)
        gradient(cv, tuple(min(255, v + 60) for v in accent), accent)
        return cv
    if name == "vrkblue_walletFrame_bg":
        cv = Canvas(64, 64)
        gradient(cv, (0xFA, 0xFA, 0xFA), (0xEB, 0xEB, 0xEB))
        return cv
    raise ValueError(name)


def draw_spinner(frame):
    cv = Canvas(32, 32)
    for i in range(12):
        # The bright dot walks once round in 36 frames; the tail fades behind it.
        angle = 2 * math.pi * (i / 12.0 + frame / float(SPINNER_FRAMES))
        age = (12 - i) % 12
        shade = int(0x1C + (0xD8 - 0x1C) * age / 11.0)
        cv.circle(16 + 11 * math.sin(angle), 16 - 11 * math.cos(angle), 2.6, (shade, min(255, shade + 0x40), 0xF0 if age < 6 else shade, 255))
    return cv


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    qt = os.path.join(root, "src", "qt")
    res = os.path.join(qt, "res")
    entries = []  # (alias, path relative to src/qt)

    for css in ("light", "light-hires", "divizede", "vrkblue"):
        entries.append(("css/" + css, "res/css/%s.css" % css))

    base = Canvas(256, 256)
    emblem(base, 128, 128, 120)
    base.save(os.path.join(res, "icons", "pelorin.png"))
    entries.append(("icons/pelorin", "res/icons/pelorin.png"))
    for name, colour in (("warning", (0xE0, 0x8A, 0x10)), ("prompticon", (0x1C, 0x75, 0xBC))):
        cv = Canvas(32, 32)
        cv.polygon([(16, 3), (29, 27), (3, 27)], colour + (255,)) if name == "warning" else cv.circle(16, 16, 13, colour + (255,))
        cv.rect(14.5, 10, 17.5, 20, WHITE)
        cv.rect(14.5, 22, 17.5, 25, WHITE)
        cv.save(os.path.join(res, "icons", name + ".png"))
        entries.append(("icons/" + name, "res/icons/%s.png" % name))

    for theme, (accent, dark) in THEMES.items():
        for name in icons_of(theme):
            rel = "res/icons/%s/%s.png" % (theme, name)
            (draw_window_button(name) if name in WINDOW_BUTTONS else draw_icon(name, accent, dark)).save(os.path.join(qt, rel))
            entries.append(("icons/%s/%s" % (theme, name), rel))
        for name in images_of(theme):
            rel = "res/images/%s/%s.png" % (theme, name)
            draw_image(name, accent, dark).save(os.path.join(qt, rel))
            entries.append(("images/%s/%s" % (theme, name), rel))

    for frame in range(SPINNER_FRAMES):
        rel = "res/movies/spinner-%03d.png" % frame
        draw_spinner(frame).save(os.path.join(qt, rel))
        entries.append(("movies/spinner-%03d" % frame, rel))

    with open(os.path.join(qt, "vesk.qrc"), "w") as f:
        f.write("<!DOCTYPE RCC><RCC version=\"1.0\">\n<!-- Written by contrib/guiassets/make_assets.py. -->\n<qresource prefix=\"/\">\n")
        for alias, rel in entries:
            f.write("    <file alias=\"%s\">%s</file>\n" % (alias, rel))
        f.write("</qresource>\n</RCC>\n")
    print("%d resources" % len(entries))


if __name__ == "__main__":
    main()
