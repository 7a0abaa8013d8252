"""Draws the program's icon: the first letter of its name in the title picture's blocky letters
and colours, on the same rounded, shaded plate, as a 64 x 64 32-bit PNG with alpha.

    make-icon.py OUTPUT_PNG

The letters, colours, sampling and PNG writer are the title picture's
(artwork/title/make-title.py).
"""
import os
import runpy
import sys
import types

# The title script's routines, read from its file (its name is no module name).
title = types.SimpleNamespace(**runpy.run_path(
    os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "title", "make-title.py")))

SIZE = 64
PLATE = (3.0, 3.0, SIZE - 3.0, SIZE - 3.0)
RADIUS = 12.0
CELL = 7.0


def main():
    out = sys.argv[1]
    letter = title.LETTERS[title.NAME[0]]
    left = (SIZE - 5 * CELL) / 2
    top = (SIZE - 7 * CELL) / 2
    cells = [(left + col * CELL, top + row * CELL)
             for row, line in enumerate(letter) for col, c in enumerate(line) if c == "#"]

    def colour_at(x, y):
        if not title.rounded_inside(x, y, PLATE, RADIUS):
            return None
        if any(cx <= x < cx + CELL and cy <= y < cy + CELL for (cx, cy) in cells):
            return title.letter_colour(x, SIZE)
        return title.plate_colour(y, PLATE)

    title.write_png(out, SIZE, SIZE, title.render(SIZE, SIZE, colour_at))


if __name__ == "__main__":
    main()
