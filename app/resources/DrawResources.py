#!/usr/bin/env python3
"""Draws the ledger's own pictures as XPM files in this folder.

The same way, palette and picture class as platform/ui/resources: each
picture is drawn from simple shapes at the size its window expects; run this
again after changing a drawing. CMake takes every .xpm here as the resource
of its file name (README lists what each one is for).

Outlook-bar icons are 32 x 32 on a see-through background; tool-button
glyphs are 24 x 24 on fuchsia, the colour a speed button leaves out (it reads
it from the bottom-left pixel).
"""
import importlib.util
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location(
    'ui_pictures', os.path.join(HERE, '..', '..', 'platform', 'ui', 'resources', 'DrawResources.py'))
_ui = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_ui)
Picture = _ui.Picture

ICON, GLYPH = 32, 24
CLEAR, KEY = ' ', 'f'


# ---- shapes ---------------------------------------------------------------

def ellipse(p, x0, y0, x1, y1, fill, outline=None):
    """Fills the ellipse inside the box (right and bottom excluded)."""
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    rx, ry = (x1 - x0) / 2, (y1 - y0) / 2
    inside = set()
    for y in range(y0, y1):
        for x in range(x0, x1):
            if ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2 <= 1.0:
                inside.add((x, y))
    for x, y in inside:
        edge = any((x + dx, y + dy) not in inside for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
        p.set(x, y, outline if outline and edge else fill)


def polygon(p, points, c):
    """Fills the pixels whose centres lie inside the polygon."""
    ys = [y for _, y in points]
    for y in range(int(min(ys)), int(max(ys)) + 1):
        yc = y + 0.5
        crossings = []
        for (xa, ya), (xb, yb) in zip(points, points[1:] + points[:1]):
            if (ya <= yc < yb) or (yb <= yc < ya):
                crossings.append(xa + (yc - ya) * (xb - xa) / (yb - ya))
        crossings.sort()
        for left, right in zip(crossings[::2], crossings[1::2]):
            for x in range(int(left + 0.5), int(right + 0.5)):
                p.set(x, y, c)


def box(p, x0, y0, x1, y1, fill, outline='k'):
    p.fill(x0, y0, x1, y1, fill)
    p.frame(x0, y0, x1, y1, outline)


def page(p, x0, y0, x1, y1, lines='d', fold=4):
    """A sheet of paper with a folded top-right corner and ruled lines."""
    polygon(p, [(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)], 'w')
    for x in range(x0, x1 - fold):
        p.set(x, y0, 'k')
    for y in range(y0 + fold, y1):
        p.set(x1 - 1, y, 'k')
    for x in range(x0, x1):
        p.set(x, y1 - 1, 'k')
    for y in range(y0, y1):
        p.set(x0, y, 'k')
    p.line(x1 - fold, y0, x1 - 1, y0 + fold - 1, 'k')
    p.fill(x1 - fold, y0 + 1, x1 - fold + 1, y0 + fold, 'd')
    p.fill(x1 - fold, y0 + fold - 1, x1 - 1, y0 + fold, 'd')
    if lines:
        for y in range(y0 + fold + 2, y1 - 2, 3):
            p.fill(x0 + 3, y, x1 - 3, y + 1, lines)


def coin(p, x, y, w=14, h=6):
    """One coin seen at a slant, its rim below."""
    ellipse(p, x, y + 2, x + w, y + h + 2, 'o', 'k')
    ellipse(p, x, y, x + w, y + h, 'y', 'o')
    p.fill(x + w // 2 - 2, y + h // 2 - 1, x + w // 2 + 2, y + h // 2, 'o')


def coins(p, x, y, count):
    for i in range(count):
        coin(p, x, y - i * 3)


def badge(p, x, y, colour, sign):
    """A round mark with a white plus or minus, 11 pixels across."""
    ellipse(p, x, y, x + 11, y + 11, colour, 'k')
    p.fill(x + 3, y + 5, x + 8, y + 6, 'w')
    if sign == '+':
        p.fill(x + 5, y + 3, x + 6, y + 8, 'w')


def pencil(p, x, y, length):
    """A pencil lying from its eraser at (x, y) down to its point at the left."""
    for i in range(length):
        px, py = x - i, y + i
        if i < 3:
            body = 'r'  # the eraser
        elif i < 4:
            body = 's'
        elif i < length - 4:
            body = 'y'
        else:
            body = 's'  # the sharpened wood
        for d in range(-1, 2):
            p.set(px + d, py + d, body)
        p.set(px - 2, py - 1, 'k')
        p.set(px + 1, py + 2, 'k')
    p.set(x - length + 1, y + length - 1, 'k')
    p.set(x - length + 2, y + length - 2, 'k')


def printer(p, x, y):
    """A printer 28 wide, its paper coming out on top."""
    page(p, x + 6, y, x + 22, y + 10, lines=None, fold=3)
    p.fill(x + 9, y + 4, x + 19, y + 5, 'n')
    p.fill(x + 9, y + 6, x + 17, y + 7, 'n')
    box(p, x, y + 9, x + 28, y + 21, 's')
    p.fill(x + 1, y + 10, x + 27, y + 11, 'w')
    p.fill(x + 3, y + 13, x + 25, y + 15, 'd')
    p.fill(x + 22, y + 17, x + 25, y + 19, 'l')
    box(p, x + 4, y + 20, x + 24, y + 26, 'w')
    p.fill(x + 7, y + 22, x + 21, y + 23, 'd')


def floppy(p, x, y, size=22, label='w'):
    box(p, x, y, x + size, y + size, 'n')
    shutter = size * 5 // 11
    box(p, x + size // 4, y, x + size // 4 + shutter + 2, y + size * 4 // 11, 's')
    p.fill(x + size // 4 + shutter - 2, y + 2, x + size // 4 + shutter, y + size * 4 // 11 - 2, 'n')
    box(p, x + 3, y + size // 2, x + size - 3, y + size, label)
    for ly in range(y + size // 2 + 3, y + size - 2, 3):
        p.fill(x + 6, ly, x + size - 6, ly + 1, 'd')


def magnifier(p, x, y):
    ellipse(p, x, y, x + 12, y + 12, 'a', 'k')
    p.set(x + 3, y + 3, 'w'); p.set(x + 4, y + 3, 'w'); p.set(x + 3, y + 4, 'w')
    for i in range(7):
        p.fill(x + 10 + i, y + 10 + i, x + 13 + i, y + 11 + i, 'm')


def calendar(p, x0, y0, x1, y1, header='r', mark=None):
    box(p, x0, y0 + 2, x1, y1, 'w')
    box(p, x0, y0 + 2, x1, y0 + 8, header)
    for rx in (x0 + 4, x1 - 5):
        p.fill(rx, y0, rx + 1, y0 + 4, 'k')
    cell = 4
    for row in range(4):
        for col in range((x1 - x0 - 3) // cell):
            cx, cy = x0 + 2 + col * cell, y0 + 10 + row * cell
            if cy + 2 < y1:
                colour = mark(row, col) if mark else None
                p.fill(cx, cy, cx + 3, cy + 3, colour or 's')


def person(p, x, y, shirt, back):
    """Head and shoulders, 14 wide and 17 high."""
    ellipse(p, x, y + 8, x + 14, y + 24, shirt, 'k')
    p.fill(x, y + 17, x + 14, y + 24, back)
    p.fill(x + 1, y + 16, x + 13, y + 17, 'k')
    ellipse(p, x + 3, y, x + 11, y + 9, 'y', 'k')


def letter(p, x, y, ch, c):
    """Letters and digits 5 wide and 7 high."""
    font = {
        'W': ["k...k", "k...k", "k...k", "k.k.k", "k.k.k", "kk.kk", "k...k"],
        'M': ["k...k", "kk.kk", "k.k.k", "k.k.k", "k...k", "k...k", "k...k"],
        'Y': ["k...k", "k...k", ".k.k.", "..k..", "..k..", "..k..", "..k.."],
        'T': ["kkkkk", "..k..", "..k..", "..k..", "..k..", "..k..", "..k.."],
        'Q': [".kkk.", "k...k", "k...k", "k...k", "k.k.k", "k..k.", ".kk.k"],
        '?': [".kkk.", "k...k", "....k", "...k.", "..k..", ".....", "..k.."],
        'i': ["..k..", ".....", ".kk..", "..k..", "..k..", "..k..", ".kkk."],
        '4': ["...k.", "..kk.", ".k.k.", "k..k.", "kkkkk", "...k.", "...k."],
    }
    p.rows(x, y, font[ch], {'k': c})


# ---- PNG for the desktop ---------------------------------------------------

def save_png(p, path, scale):
    """Writes the picture as an RGBA PNG, each pixel a scale x scale block."""
    def rgba(c):
        colour = _ui.PALETTE[c]
        return b'\0\0\0\0' if colour == 'None' else bytes.fromhex(colour[1:]) + b'\xff'
    raw = b''
    for row in p.px:
        line = b'\0' + b''.join(rgba(c) * scale for c in row)
        raw += line * scale

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack('>IIBBBBB', p.w * scale, p.h * scale, 8, 6, 0, 0, 0)
    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9))
                  + chunk(b'IEND', b''))


# ---- the program's logo -----------------------------------------------------

def logo():
    """A church over an open ledger book: the about box and the password prompt."""
    p = Picture(48, 48, CLEAR)
    # the open book: two pages on a navy cover
    polygon(p, [(2, 33), (24, 37), (46, 33), (46, 45), (24, 47), (2, 45)], 'n')
    polygon(p, [(3, 31), (23, 35), (23, 45), (3, 42)], 'w')
    polygon(p, [(25, 35), (45, 31), (45, 42), (25, 45)], 'w')
    p.line(24, 35, 24, 46, 'k')
    for i in range(3):
        p.line(6, 34 + 3 * i, 20, 37 + 3 * i, 'd')
        p.line(28, 37 + 3 * i, 42, 34 + 3 * i, 'd')
    # the church: a nave with its roof and a steeple with the cross
    box(p, 8, 20, 40, 35, 'w')
    polygon(p, [(6, 21), (24, 11), (42, 21)], 'm')
    p.line(6, 21, 24, 11, 'k')
    p.line(24, 11, 42, 21, 'k')
    box(p, 20, 9, 29, 35, 'w')
    polygon(p, [(19, 10), (24.5, 2), (30, 10)], 'm')
    p.line(19, 9, 24, 2, 'k'); p.line(25, 2, 29, 9, 'k')
    p.fill(24, 0, 25, 5, 'o'); p.fill(22, 1, 27, 2, 'o')
    # round window, door and side windows
    ellipse(p, 22, 13, 27, 18, 'a', 'n')
    box(p, 22, 27, 27, 35, 'o')
    p.fill(22, 26, 27, 27, 'k')
    for wx in (11, 15, 32, 36):
        box(p, wx, 24, wx + 3, 30, 'a', 'n')
    p.save('LOGO', HERE)
    # the desktop's icon of the program: the same drawing, also twice as large
    for scale in (1, 2):
        save_png(p, os.path.join(HERE, '..', 'desktop', 'orrisel-%d.png' % (48 * scale)), scale)


# ---- outlook-bar icons ------------------------------------------------------

def outlook_icons():
    def icon(name, draw):
        p = Picture(ICON, ICON, CLEAR)
        draw(p)
        p.save(name, HERE)

    def income(p):
        coins(p, 2, 22, 4)
        coin(p, 12, 24)
        badge(p, 19, 2, 'g', '+')

    def outcome(p):
        coins(p, 2, 22, 4)
        coin(p, 12, 24)
        badge(p, 19, 2, 'r', '-')

    def edit(p):
        page(p, 3, 1, 23, 29)
        pencil(p, 28, 6, 18)

    def delete(p):
        page(p, 3, 1, 23, 29)
        for i in range(12):
            for d in (0, 1):
                p.set(16 + i + d, 16 + i, 'r')
                p.set(27 - i + d, 16 + i, 'r')

    def detail(p):
        page(p, 2, 1, 22, 29)
        for y in (8, 14, 20):
            p.fill(5, y, 8, y + 2, 'n')
        magnifier(p, 12, 11)

    def print_(p):
        printer(p, 2, 3)

    def text_save(p):
        page(p, 12, 1, 29, 20, lines='n')
        floppy(p, 2, 9)

    def month_chart(p):
        box(p, 1, 3, 31, 29, 'w')
        for i, (height, colour) in enumerate(((10, 'b'), (16, 'g'), (8, 'r'), (19, 'o'))):
            box(p, 4 + i * 7, 26 - height, 9 + i * 7, 27, colour)
        p.fill(3, 26, 30, 27, 'k')
        letter(p, 4, 5, '4', 'n')

    def year_chart(p):
        box(p, 1, 3, 31, 29, 'w')
        for y in (9, 15, 21):
            p.fill(3, y, 30, y + 1, 's')
        points = [(4, 24), (8, 20), (12, 22), (16, 14), (20, 16), (24, 9), (28, 7)]
        for (xa, ya), (xb, yb) in zip(points, points[1:]):
            p.line(xa, ya, xb, yb, 'r')
            p.line(xa, ya + 1, xb, yb + 1, 'r')
        for x, y in points:
            p.fill(x - 1, y - 1, x + 2, y + 2, 'n')

    def budget(p):
        # a ledger book open at a column of figures, a coin beside it
        box(p, 3, 2, 25, 30, 'g')
        box(p, 6, 2, 25, 28, 'w')
        for y in range(6, 26, 4):
            p.fill(8, y, 16, y + 1, 'd')
            p.fill(18, y, 23, y + 1, 'n')
        p.fill(17, 3, 18, 27, 'r')
        coin(p, 16, 23)

    def period(p):
        marked = lambda row, col: 'r' if (row, col) in ((1, 2), (1, 3), (1, 4), (1, 5), (2, 0), (2, 1)) else None
        calendar(p, 2, 2, 30, 29, 'n', marked)

    def receipt(p):
        page(p, 4, 1, 26, 30)
        p.fill(8, 4, 18, 6, 'n')
        ellipse(p, 17, 19, 28, 30, 'r', 'm')
        ellipse(p, 20, 22, 25, 27, 'w')
        ellipse(p, 21, 23, 24, 26, 'r')

    def tessly(p):
        person(p, 9, 3, 'p', CLEAR)
        box(p, 3, 21, 29, 30, 's')
        p.fill(6, 24, 20, 25, 'n')
        p.fill(6, 27, 16, 28, 'd')

    for name, draw in (('OL_INCOME', income), ('OL_OUTCOME', outcome), ('OL_EDIT', edit),
                       ('OL_DELETE', delete), ('OL_DETAIL', detail), ('OL_PRINT', print_),
                       ('OL_TEXTSAVE', text_save), ('OL_MONTHCHART', month_chart),
                       ('OL_YEARCHART', year_chart), ('OL_BUDGET', budget), ('OL_PERIOD', period),
                       ('OL_RECEIPT', receipt), ('OL_TESSLY', tessly)):
        icon(name, draw)


# ---- tool-button glyphs -----------------------------------------------------

def tool_glyphs():
    def glyph(name, draw):
        p = Picture(GLYPH, GLYPH, KEY)
        draw(p)
        p.set(0, GLYPH - 1, KEY)  # the colour the button leaves out
        p.save(name, HERE)

    def calc(p):
        box(p, 4, 1, 20, 23, 's')
        box(p, 6, 3, 18, 8, 'l', 'k')
        for row in range(3):
            for col in range(3):
                x, y = 6 + col * 4, 10 + row * 4
                p.fill(x, y, x + 3, y + 3, 'r' if (row, col) == (2, 2) else 'k')

    def items(p):
        box(p, 2, 1, 22, 23, 'w')
        for i, y in enumerate((4, 10, 16)):
            p.rows(4, y, ["....k", "k..kk", "kkkk.", ".kk.."], {'k': 'g' if i != 1 else 'r'})
            p.fill(11, y + 1, 20, y + 3, 'n')

    def about(p):
        ellipse(p, 1, 1, 23, 23, 'b', 'n')
        p.rows(7, 4, ["...ww...", "...ww...", "........", "..www...", "...ww...", "...ww...",
                      "...ww...", "...ww...", "...ww...", "...ww...", "..wwww.."])
        p.set(11, 5, 'a')

    def config(p):
        # a gear: a toothed wheel round a hole
        for tx, ty in ((10, 0), (10, 20), (0, 10), (20, 10), (3, 3), (17, 3), (3, 17), (17, 17)):
            box(p, tx, ty, tx + 4, ty + 4, 'd')
        ellipse(p, 2, 2, 22, 22, 'd', 'k')
        ellipse(p, 6, 6, 18, 18, 's')
        ellipse(p, 9, 9, 15, 15, KEY, 'k')

    def exit_(p):
        # an open door with an arrow going out
        box(p, 2, 1, 14, 23, 'o')
        polygon(p, [(3, 2), (11, 4), (11, 23), (3, 22)], 'm')
        p.set(9, 13, 'y')
        p.fill(13, 11, 20, 14, 'r')
        polygon(p, [(18, 7), (23, 12.5), (18, 18)], 'r')

    def help_(p):
        ellipse(p, 1, 1, 23, 23, 'y', 'o')
        p.rows(7, 4, ["..kkkk..", ".kkkkkk.", "kk....kk", "kk....kk", "......kk", ".....kk.", "....kk..",
                      "...kk...", "...kk...", "........", "...kk...", "...kk..."], {'k': 'n'})

    def members(p):
        person(p, 9, 2, 'g', KEY)
        person(p, 1, 5, 'b', KEY)
        p.fill(0, 22, 24, 24, KEY)

    def quenby(p):
        # an open book
        polygon(p, [(1, 5), (11, 7), (11, 21), (1, 19)], 'w')
        polygon(p, [(13, 7), (23, 5), (23, 19), (13, 21)], 'w')
        p.line(1, 5, 11, 7, 'k'); p.line(1, 19, 11, 21, 'k'); p.line(1, 5, 1, 19, 'k')
        p.line(13, 7, 23, 5, 'k'); p.line(13, 21, 23, 19, 'k'); p.line(23, 5, 23, 19, 'k')
        p.fill(11, 6, 13, 22, 'm')
        for i in range(3):
            p.line(3, 10 + 3 * i, 9, 11 + 3 * i, 'd')
            p.line(15, 11 + 3 * i, 21, 10 + 3 * i, 'd')
        letter(p, 16, 0, 'Q', 'n')

    def budget(p):
        box(p, 2, 1, 19, 23, 'g')
        box(p, 4, 1, 19, 21, 'w')
        for y in range(4, 19, 3):
            p.fill(6, y, 17, y + 1, 'd')
        coin(p, 10, 16, 13, 6)

    def tessly(p):
        person(p, 1, 3, 'p', KEY)
        letter(p, 17, 14, 'T', 'n')
        letter(p, 18, 14, 'T', 'n')

    def memo(mark, colour):
        def draw(p):
            polygon(p, [(2, 2), (22, 2), (22, 16), (16, 22), (2, 22)], 'y')
            p.frame(2, 2, 22, 22, 'o')
            p.fill(16, 16, 22, 22, KEY)
            polygon(p, [(16, 16), (21, 16), (16, 21)], 'o')
            p.line(16, 21, 21, 16, 'o')
            p.fill(2, 2, 22, 7, colour)
            p.frame(2, 2, 22, 7, 'o')
            letter(p, 9, 10, mark, 'k')
        return draw

    def open_(p):
        # an open folder: the ledger's mark for a program not set yet
        polygon(p, [(1, 5), (8, 5), (10, 7), (20, 7), (20, 20), (1, 20)], 'o')
        p.frame(1, 5, 21, 21, 'k')
        p.fill(9, 5, 21, 7, KEY)
        p.line(8, 5, 10, 7, 'k'); p.line(10, 7, 20, 7, 'k'); p.line(20, 7, 20, 10, 'k')
        polygon(p, [(5, 11), (23, 11), (19, 21), (1, 21)], 'y')
        p.line(5, 11, 22, 11, 'k'); p.line(22, 11, 19, 20, 'k'); p.line(1, 20, 5, 11, 'k')
        p.fill(1, 20, 20, 21, 'k')

    for name, draw in (('TB_CALC', calc), ('TB_ITEMS', items), ('TB_ABOUT', about), ('TB_CONFIG', config),
                       ('TB_EXIT', exit_), ('TB_HELP', help_), ('TB_MEMBERS', members), ('TB_QUENBY', quenby),
                       ('TB_BUDGET', budget), ('TB_TESSLY', tessly), ('TB_WEEKMEMO', memo('W', 'g')),
                       ('TB_MONTHMEMO', memo('M', 'b')), ('TB_YEARMEMO', memo('Y', 'r')), ('OPEN', open_)):
        glyph(name, draw)


if __name__ == '__main__':
    logo()
    outlook_icons()
    tool_glyphs()
