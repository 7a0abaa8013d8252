"""Builds the program's own glyph fonts (TrueType) from the outline files in artwork/fonts.

    make-glyph-fonts.py OUTLINE_FILE... OUTPUT_FOLDER

Each outline file describes one font: a "font NAME" line, then per glyph a line
"glyph CODE NAME [advance A]" (CODE is one character or U+XXXX) followed by shape lines:

    rect X0 Y0 X1 Y1                 filled rectangle
    poly X,Y X,Y ...                 filled polygon
    circle CX CY R                   filled disc
    line X0 Y0 X1 Y1 W               bar of width W between two points
    arc CX CY R0 R1 A0 A1            ring segment between radii R0 < R1, angles A0..A1 degrees
                                     (0 = right, anticlockwise)
    arrow X Y L W A                  arrow of length L and shaft width W, its tip at X, Y,
                                     pointing at angle A degrees
    darrow CX CY L W A               double-headed arrow centred on CX, CY along angle A
    hole-rect / hole-poly / hole-circle / hole-line / hole-arc   the same, cut out

Coordinates are font units on a 1024 em, y upwards, the baseline at 0 and the top of the em
at 1024: the glyphs are drawn with the em square as their line box. Shapes of one glyph may
overlap; holes must lie inside filled shapes. Writes OUTPUT_FOLDER/NAME.ttf per file.
"""
import math
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

EM = 1024


def signed_area(points):
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1])) / 2


def oriented(points, hole):
    # TrueType fills clockwise contours; holes run anticlockwise.
    clockwise = signed_area(points) < 0
    return points if clockwise != hole else list(reversed(points))


def circle_points(cx, cy, r, steps=32):
    return [(cx + r * math.cos(2 * math.pi * i / steps), cy + r * math.sin(2 * math.pi * i / steps)) for i in range(steps)]


def arc_points(cx, cy, r0, r1, a0, a1):
    steps = max(4, int(abs(a1 - a0) / 6))
    outer = [(cx + r1 * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
              cy + r1 * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]
    inner = [(cx + r0 * math.cos(math.radians(a1 - (a1 - a0) * i / steps)),
              cy + r0 * math.sin(math.radians(a1 - (a1 - a0) * i / steps))) for i in range(steps + 1)]
    return outer + inner


def line_points(x0, y0, x1, y1, w):
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy) or 1
    nx, ny = -dy / length * w / 2, dx / length * w / 2
    return [(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)]


def placed(local, x, y, angle):
    c, s = math.cos(math.radians(angle)), math.sin(math.radians(angle))
    return [(x + px * c - py * s, y + px * s + py * c) for px, py in local]


def arrow_points(x, y, length, width, angle):
    h, hw = 1.4 * width, 1.2 * width
    local = [(0, 0), (-h, hw), (-h, width / 2), (-length, width / 2), (-length, -width / 2), (-h, -width / 2),
             (-h, -hw)]
    return placed(local, x, y, angle)


def darrow_points(cx, cy, length, width, angle):
    h, hw, e = 1.4 * width, 1.2 * width, length / 2
    local = [(e, 0), (e - h, hw), (e - h, width / 2), (-e + h, width / 2), (-e + h, hw), (-e, 0), (-e + h, -hw),
             (-e + h, -width / 2), (e - h, -width / 2), (e - h, -hw)]
    return placed(local, cx, cy, angle)


def shape_points(kind, args):
    if kind == "rect":
        x0, y0, x1, y1 = map(float, args)
        return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]
    if kind == "poly":
        return [tuple(map(float, a.split(","))) for a in args]
    if kind == "circle":
        return circle_points(*map(float, args))
    if kind == "line":
        return line_points(*map(float, args))
    if kind == "arc":
        return arc_points(*map(float, args))
    if kind == "arrow":
        return arrow_points(*map(float, args))
    if kind == "darrow":
        return darrow_points(*map(float, args))
    raise ValueError("unknown shape " + kind)


def parse(path):
    name, glyphs, current = None, [], None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            words = line.split()
            try:
                if words[0] == "font":
                    name = words[1]
                elif words[0] == "glyph":
                    code = words[1]
                    code = int(code[2:], 16) if code.startswith("U+") else ord(code)
                    advance = int(words[4]) if len(words) > 4 and words[3] == "advance" else EM
                    current = {"code": code, "name": words[2], "advance": advance, "contours": []}
                    glyphs.append(current)
                else:
                    hole = words[0].startswith("hole-")
                    kind = words[0][5:] if hole else words[0]
                    points = [(round(x), round(y)) for x, y in shape_points(kind, words[1:])]
                    current["contours"].append(oriented(points, hole))
            except (IndexError, ValueError, TypeError) as error:
                sys.exit("%s:%d: %s" % (path, number, error))
    if not name:
        sys.exit(path + ": no font line")
    return name, glyphs


def build(name, glyphs, folder):
    order = [".notdef"] + [g["name"] for g in glyphs]
    fb = FontBuilder(EM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({g["code"]: g["name"] for g in glyphs})
    outlines, metrics = {}, {}
    empty = TTGlyphPen(None)
    outlines[".notdef"] = empty.glyph()
    metrics[".notdef"] = (EM // 2, 0)
    for g in glyphs:
        pen = TTGlyphPen(None)
        for contour in g["contours"]:
            pen.moveTo(contour[0])
            for point in contour[1:]:
                pen.lineTo(point)
            pen.closePath()
        outlines[g["name"]] = pen.glyph()
        xs = [x for c in g["contours"] for x, _ in c]
        metrics[g["name"]] = (g["advance"], min(xs) if xs else 0)
    fb.setupGlyf(outlines)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=EM, descent=0)
    fb.setupNameTable({"familyName": name, "styleName": "Regular",
                       "copyright": "Part of this program; GPL-3.0-or-later"})
    fb.setupOS2(sTypoAscender=EM, sTypoDescender=0, sTypoLineGap=0, usWinAscent=EM, usWinDescent=0,
                sCapHeight=EM, sxHeight=EM // 2)
    fb.setupPost()
    fb.font["head"].created = fb.font["head"].modified = 0  # the same bytes on every build
    os.makedirs(folder, exist_ok=True)
    fb.save(os.path.join(folder, name + ".ttf"))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    for path in sys.argv[1:-1]:
        name, glyphs = parse(path)
        build(name, glyphs, sys.argv[-1])


if __name__ == "__main__":
    main()
