#!/usr/bin/env python3
"""Draws the program's pictures as XPM files in this folder.

Each picture is drawn here from simple shapes at the size the controls
expect; run it again after changing a drawing. Every picture uses the
16-colour palette below; fuchsia marks see-through pixels where a control
says so.
"""
import os

PALETTE = {
    'k': '#000000', 'm': '#800000', 'g': '#008000', 'o': '#808000', 'n': '#000080', 'p': '#800080',
    't': '#008080', 'd': '#808080', 's': '#C0C0C0', 'r': '#FF0000', 'l': '#00FF00', 'y': '#FFFF00',
    'b': '#0000FF', 'f': '#FF00FF', 'a': '#00FFFF', 'w': '#FFFFFF', ' ': 'None',
}


class Picture:
    def __init__(self, width, height, back):
        self.w, self.h = width, height
        self.px = [[back] * width for _ in range(height)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):  # right and bottom excluded
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1):
            self.set(x, y0, c)
            self.set(x, y1 - 1, c)
        for y in range(y0, y1):
            self.set(x0, y, c)
            self.set(x1 - 1, y, c)

    def line(self, x0, y0, x1, y1, c):  # both ends included
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.set(x0, y0, c)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def rows(self, x, y, art, colours=None):
        """Copies a small drawing: each character is a palette key, '.' keeps."""
        for j, row in enumerate(art):
            for i, ch in enumerate(row):
                if ch != '.':
                    self.set(x + i, y + j, (colours or {}).get(ch, ch))

    def save(self, name, folder=os.path.dirname(os.path.abspath(__file__))):
        used = sorted({c for row in self.px for c in row})
        lines = ['/* XPM */', 'static const char *%s[] = {' % name.lower(),
                 '"%d %d %d 1",' % (self.w, self.h, len(used))]
        lines += ['"%s c %s",' % (c, PALETTE[c]) for c in used]
        lines += ['"%s"%s' % (''.join(r), ',' if i < self.h - 1 else '') for i, r in enumerate(self.px)]
        lines.append('};')
        with open(os.path.join(folder, name + '.xpm'), 'w') as out:
            out.write('\n'.join(lines) + '\n')


def arrows():
    for name, rows in (('OB_UP', range(3, 7)), ('OB_DOWN', range(6, 2, -1))):
        p = Picture(11, 12, 'o')
        for step, y in enumerate(rows):
            p.fill(4 - step, y, 6 + step, y + 1, 'k')
        p.save(name)
    for name, rows in (('UISPINUP', range(1, 4)), ('UISPINDOWN', range(3, 0, -1))):
        p = Picture(6, 6, 'w')
        for step, y in enumerate(rows):
            p.fill(2 - step, y, 4 + step, y + 1, 'k')
        p.save(name)


def cursors():
    hand = ["     ..", "    .ww.", "    .ww.", "    .ww.", "    .ww.", "    .ww...", "    .ww.ww...",
            "    .ww.ww.ww..", " .. .ww.ww.ww.w.", ".ww..wwwwwwwwwww.", ".www.wwwwwwwwwww.", " .ww.wwwwwwwwwww.",
            "  .wwwwwwwwwwwww.", "  .wwwwwwwwwwwww.", "   .wwwwwwwwwwww.", "   .wwwwwwwwwww.", "    .wwwwwwwwww.",
            "    .wwwwwwwwww.", "     .wwwwwwww.", "     .wwwwwwww.", "     .........."]
    grip = ["", "", "", "    .. .. ..", "   .ww.ww.ww..", "   .ww.ww.ww.w.", " ...wwwwwwwwwww.", ".ww.wwwwwwwwwww.",
            ".www.wwwwwwwwww.", " .wwwwwwwwwwwww.", "  .wwwwwwwwwwww.", "  .wwwwwwwwwww.", "   .wwwwwwwwww.",
            "    .wwwwwwww.", "    .........."]
    for name, art in (('UI_HANDCUR', hand), ('UI_DRAGCUR', grip)):
        p = Picture(32, 32, ' ')
        for j, row in enumerate(art):
            for i, ch in enumerate(row):
                p.set(i, j, {'.': 'k', 'w': 'w'}.get(ch, ' '))
        p.save(name)


def folder():
    p = Picture(14, 12, 'f')
    p.rows(0, 2, ["..kkkk.......",
                  ".kyyyyk......",
                  "kyyyyyykkkkk.",
                  "kyykkkkkkkkkk",
                  "kykoooooooook",
                  "kkooooooooook",
                  "kooooooooook.",
                  "koooooooook..",
                  "kkkkkkkkkk..."])
    p.rows(9, 0, ["..k.", ".kk.", "kkkk"])  # the small arrow, top right
    p.save('FEDITBMP')


def calculators():
    p = Picture(28, 12, 'f')
    for left, face, keys, outline in ((1, 's', 'k', 'k'), (15, 'f', 'f', 'd')):
        p.fill(left, 0, left + 11, 12, face)
        p.frame(left, 0, left + 11, 12, outline)
        p.frame(left + 2, 2, left + 9, 5, outline)
        if face == 's':
            p.fill(left + 3, 3, left + 8, 4, 'g')
        for row in range(3):
            for col in range(3):
                p.set(left + 2 + col * 3, 6 + row * 2, outline if keys == 'f' else keys)
                p.set(left + 3 + col * 3, 6 + row * 2, outline if keys == 'f' else keys)
    p.save('CEDITBMP')


def check_images():
    p = Picture(96, 39, 'f')
    tick = ["......k", ".....kk", "k...kk.", "kk.kk..", ".kkk...", "..k...."]
    big_tick = [".........xx", "........xx.", ".......xx..", "x.....xx...", "xx...xx....",
                "xxx.xx.....", ".xxxx......", "..xx......."]
    for row in range(3):
        for col in range(6):
            x, y = col * 16, row * 13
            enabled = col < 3
            state = col % 3  # unchecked, checked, greyed
            face = 'w' if enabled else 's'
            mark = 'k' if enabled else 'd'
            if row == 0:
                p.fill(x + 2, y + 1, x + 13, y + 12, face)
                p.fill(x + 2, y + 1, x + 13, y + 2, 'd'); p.fill(x + 2, y + 1, x + 3, y + 12, 'd')
                p.fill(x + 3, y + 2, x + 12, y + 3, 'k'); p.fill(x + 3, y + 2, x + 4, y + 11, 'k')
                p.fill(x + 2, y + 11, x + 13, y + 12, 'w'); p.fill(x + 12, y + 1, x + 13, y + 12, 'w')
                if state == 2:
                    for j in range(3, 11):
                        for i in range(4, 12):
                            if (i + j) % 2 == 0:
                                p.set(x + i, y + j, 's')
                if state:
                    p.rows(x + 5, y + 4, tick, {'k': 'd' if state == 2 else mark})
            elif row == 1:
                for j in range(12):
                    for i in range(12):
                        r = ((i - 5.5) ** 2 + (j - 5.5) ** 2) ** 0.5
                        upper_left = i + j < 11
                        if r <= 3.9:
                            p.set(x + 2 + i, y + 1 + j, face)
                        elif r <= 4.9:
                            p.set(x + 2 + i, y + 1 + j, 'k' if upper_left else 's')
                        elif r <= 5.9:
                            p.set(x + 2 + i, y + 1 + j, 'd' if upper_left else 'w')
                if state == 2:
                    for j in range(4, 10):
                        for i in range(5, 11):
                            if (i + j) % 2 == 0 and ((i - 7.5) ** 2 + (j - 6.5) ** 2) <= 9:
                                p.set(x + i, y + j, 's')
                if state:
                    dot = 'd' if state == 2 else mark
                    p.fill(x + 7, y + 5, x + 9, y + 9, dot)
                    p.fill(x + 6, y + 6, x + 10, y + 8, dot)
            else:
                p.fill(x + 1, y + 3, x + 11, y + 13, face)
                p.frame(x + 1, y + 3, x + 11, y + 13, mark)
                if state == 2:
                    for j in range(4, 12):
                        for i in range(2, 10):
                            if (i + j) % 2 == 0:
                                p.set(x + i, y + j, 's')
                if state:
                    colour = 'g' if enabled and state == 1 else 'd'
                    p.rows(x + 4, y + 1, big_tick, {'x': colour})
    p.save('CHECK_IMAGES')


def font_marks():
    tt = Picture(20, 12, 'f')
    letter_t = ["kkkkkkk", "k..k..k", "...k...", "...k...", "...k...", "...k...", "...k...", "..kkk.."]
    tt.rows(2, 1, letter_t, {'k': 'd'})
    tt.rows(8, 3, letter_t)
    tt.save('TRUETYPE_FNT')
    printer = Picture(20, 12, 'f')
    printer.rows(3, 0, [".....wwwwww....",
                        ".....wkkkkw....",
                        ".....wwwwww....",
                        "..kkkkkkkkkkkk.",
                        ".ksssssssssssk.",
                        "ksssssssssslsk.",
                        "kddddddddddddk.",
                        "kssssssssssssk.",
                        "kkkkkkkkkkkkkk.",
                        ".kwwwwwwwwwwk..",
                        ".kkkkkkkkkkkk.."])
    printer.save('DEVICE_FNT')


def calc_buttons():
    p = Picture(84, 13, 'f')
    cells = [
        (["k.....k", ".k...k.", "..k.k..", "...k...", "..k.k..", ".k...k.", "k.....k"], 'k'),
        (["......k", ".....kk", "k...kk.", "kk.kk..", ".kkk...", "..k...."], 'k'),
        (["...k...", "...k...", ".kkkkk.", "...k...", "...k...", ".......", ".kkkkk."], 'k'),
        (["k.....k", ".k...k.", "..k.k..", "...k...", "..k.k..", ".k...k.", "k.....k"], 'p'),
        ([".......", ".......", ".......", "kkkkkkk", "kkkkkkk", ".......", "......."], 'p'),
        (["...k...", "...k...", "...k...", "kkkkkkk", "...k...", "...k...", "...k..."], 'p'),
    ]
    for index, (art, colour) in enumerate(cells):
        p.rows(index * 14 + 3, 3, art, {'k': colour})
    p.save('CALCBTNS')


def grid_glyphs():
    # Field pictures are drawn olive-transparent, the sort markers fuchsia.
    def page(name, draw):
        p = Picture(18, 14, 'o')
        p.fill(3, 0, 15, 14, 'w')
        p.frame(3, 0, 15, 14, 'k')
        draw(p)
        p.save(name)
    page('DBG_BLOB', lambda p: [p.rows(5, 3, ["k.kk.k", "......", "kk.k.k", "......", "k.k.kk"])])
    page('DBG_MEMO', lambda p: [p.fill(5, y, 13, y + 1, 'n') for y in (3, 5, 7, 9, 11)])
    page('DBG_PICT', lambda p: [p.fill(4, 1, 14, 13, 'a'), p.fill(4, 9, 14, 13, 'g'),
                                p.rows(5, 4, ["..y..", ".yyy.", "..y.."]), p.rows(8, 6, ["..m..", ".mmm.", "mmmmm"])])
    page('DBG_OLE', lambda p: [p.frame(5, 3, 13, 11, 'b'), p.rows(6, 5, ["O.L.E.", "......"], {'O': 'm', 'L': 'm', 'E': 'm'})])
    page('DBG_OBJECT', lambda p: [p.fill(6, 4, 12, 10, 't'), p.frame(6, 4, 12, 10, 'k')])
    page('DBG_DATA', lambda p: [p.fill(4, 1, 14, 4, 'n')] + [p.fill(4, y, 14, y + 1, 'd') for y in (6, 9, 12)]
         + [p.fill(x, 4, x + 1, 13, 'd') for x in (8, 11)])
    page('DBG_NOTEMPTY', lambda p: [p.fill(7, 5, 11, 9, 'k')])
    for name, art in (('DBG_SMDOWN', ["kkkkkkkkk", ".kkkkkkk.", "..kkkkk..", "...kkk...", "....k...."]),
                      ('DBG_SMUP', ["....k....", "...kkk...", "..kkkkk..", ".kkkkkkk.", "kkkkkkkkk"])):
        p = Picture(10, 9, 'f')
        p.rows(0, 2, art, {'k': 'd'})
        p.save(name)
    dot = Picture(12, 12, 'w')
    dot.rows(4, 4, [".kk.", "kkkk", "kkkk", ".kk."])
    dot.save('DBG_MSDOT')
    arrow = Picture(12, 12, 'w')
    arrow.rows(3, 2, ["k.....", "kk....", "kkk...", "kkkk..", "kkkkk.", "kkkk..", "kkk...", "kk....", "k....."])
    arrow.save('DBG_MSARROW')


if __name__ == '__main__':
    arrows()
    cursors()
    folder()
    calculators()
    check_images()
    font_marks()
    calc_buttons()
    grid_glyphs()
