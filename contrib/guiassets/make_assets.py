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


def draw_icon(name, accent):
    s = 32
    cv = Canvas(s, s)
    c = accent + (255,)
    light = tuple(min(255, v + 90) for v in accent) + (255,)
    base = name.replace("vrkblue_", "")
    if base.startswith("connect_"):
        bars = int(base[-1])
        for i in range(4):
            h = 6 + i * 6
            cv.rect(4 + i * 7, 28 - h, 8 + i * 7, 28, c if i < bars else (0xC8, 0xC8, 0xC8, 255))
    elif base.startswith("transaction_") and base[-1].isdigit():
        # Clock faces filling up with confirmations.
        n = int(base[-1])
        cv.ring(16, 16, 13, 2.5, c)
        for i in range(n):
            a0 = -math.pi / 2 + i * 2 * math.pi / 6
            a1 = a0 + 2 * math.pi / 6
            cv.polygon([(16, 16)] + [(16 + 10 * math.cos(a0 + (a1 - a0) * k / 6), 16 + 10 * math.sin(a0 + (a1 - a0) * k / 6)) for k in range(7)], c)
    elif base in ("add", "fontbigger", "eye_plus", "max"):
        cv.circle(16, 16, 13, c)
        cv.rect(9, 14.5, 23, 17.5, WHITE)
        if base != "max":
            cv.rect(14.5, 9, 17.5, 23, WHITE)
    elif base in ("remove", "fontsmaller", "eye_minus", "min", "quit", "close", "stop", "transaction_abandoned"):
        cv.circle(16, 16, 13, c)
        if base in ("remove", "close", "quit", "transaction_abandoned"):
            cv.line(10, 10, 22, 22, 3, WHITE)
            cv.line(22, 10, 10, 22, 3, WHITE)
        elif base == "stop":
            cv.rect(11, 11, 21, 21, WHITE)
        else:
            cv.rect(9, 14.5, 23, 17.5, WHITE)
    elif base in ("send", "tx_output", "export"):
        cv.polygon([(4, 18), (28, 4), (20, 28), (16, 20)], c)
    elif base in ("receiving_addresses", "tx_input"):
        cv.polygon([(16, 28), (5, 15), (12, 15), (12, 4), (20, 4), (20, 15), (27, 15)], c)
    elif base in ("tx_inout",):
        cv.polygon([(4, 10), (14, 3), (14, 17)], c)
        cv.polygon([(28, 22), (18, 15), (18, 29)], light)
    elif base in ("lock_closed", "lock_open", "locked", "locked_history", "key", "hd_enabled", "hd_disabled"):
        cv.rect(7, 14, 25, 28, c)
        cv.ring(16, 13 if base != "lock_open" else 9, 7, 2.5, c)
        cv.circle(16, 21, 2.5, WHITE)
        if base == "hd_disabled":
            cv.line(4, 28, 28, 4, 2.5, (0xC0, 0x20, 0x20, 255))
    elif base in ("synced", "transaction_confirmed", "verify", "checked", "available"):
        cv.circle(16, 16, 13, c)
        cv.line(9, 16, 14, 21, 3, WHITE)
        cv.line(14, 21, 23, 11, 3, WHITE)
    elif base in ("transaction_conflicted", "network_disabled", "immature", "pending"):
        cv.polygon([(16, 3), (29, 27), (3, 27)], (0xE0, 0x8A, 0x10, 255) if base != "pending" else c)
        cv.rect(14.5, 10, 17.5, 20, WHITE)
        cv.rect(14.5, 22, 17.5, 25, WHITE)
    elif base in ("overview", "total", "application", "assets", "masternodes"):
        for i, (x, y) in enumerate(((4, 4), (17, 4), (4, 17), (17, 17))):
            cv.rect(x, y, x + 11, y + 11, c if i != 3 or base == "overview" else light)
    elif base in ("history", "debugwindow", "tx_mined", "slider", "restore"):
        cv.rect(5, 5, 27, 27, c)
        for k in range(3):
            cv.rect(9, 10 + k * 5, 23, 12 + k * 5, WHITE)
    elif base in ("address-book", "edit", "editcopy", "editpaste", "filesave", "browse"):
        cv.rect(8, 4, 26, 28, c)
        cv.rect(5, 7, 8, 25, light)
        cv.rect(12, 10, 22, 12, WHITE)
        cv.rect(12, 15, 22, 17, WHITE)
    elif base == "candy":
        cv.circle(16, 16, 8, (0xE8, 0x4A, 0x8A, 255))
        cv.polygon([(8, 16), (2, 10), (2, 22)], (0xE8, 0x4A, 0x8A, 255))
        cv.polygon([(24, 16), (30, 10), (30, 22)], (0xE8, 0x4A, 0x8A, 255))
    elif base in ("eye",):
        cv.shape(lambda x, y: ((x - 16) / 13) ** 2 + ((y - 16) / 8) ** 2 <= 1, c)
        cv.circle(16, 16, 4.5, WHITE)
    elif base == "start":
        cv.polygon([(9, 5), (27, 16), (9, 27)], c)
    else:
        # about, about_qt, options and the rest: a disc with a centre mark.
        cv.circle(16, 16, 13, c)
        cv.ring(16, 16, 9, 2, WHITE)
        cv.circle(16, 16, 3, WHITE)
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
            (draw_window_button(name) if name in WINDOW_BUTTONS else draw_icon(name, accent)).save(os.path.join(qt, rel))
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
