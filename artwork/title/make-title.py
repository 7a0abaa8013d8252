"""Draws the title picture: the program's name in blocky letters over a rounded, shaded plate
with a soft shadow, as a 32-bit PNG with alpha.

    make-title.py OUTPUT_PNG

Pure Python (zlib only); every pixel is sampled 4 x 4 times for smooth edges.
"""
import math
import struct
import sys
import zlib

WIDTH, HEIGHT = 360, 140
SAMPLES = 4

# The letters of the name on a 5 x 7 grid, one string per row, "#" filled.
LETTERS = {
    "V": ["#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "N": ["#...#", "##..#", "#.#.#", "#.#.#", "#..##", "#...#", "#...#"],
}
NAME = "VELDANE"
CELL = 6.0       # pixels per grid cell
GAP = 2          # cells between letters
PLATE = (20.0, 18.0, WIDTH - 20.0, HEIGHT - 26.0)
RADIUS = 22.0


def rounded_inside(x, y, rect, r):
    l, t, rr, b = rect
    cx = min(max(x, l + r), rr - r)
    cy = min(max(y, t + r), b - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and l <= x <= rr and t <= y <= b


def letter_cells():
    cells = set()
    total = len(NAME) * 5 + (len(NAME) - 1) * GAP
    left = (WIDTH - total * CELL) / 2
    top = (PLATE[1] + PLATE[3]) / 2 - 3.5 * CELL
    for i, ch in enumerate(NAME):
        for row, line in enumerate(LETTERS[ch]):
            for col, c in enumerate(line):
                if c == "#":
                    cells.add((left + (i * (5 + GAP) + col) * CELL, top + row * CELL))
    return cells


def plate_colour(y, plate):
    """The plate's shade at height y: lighter at its top."""
    shade = (y - plate[1]) / (plate[3] - plate[1])
    return (46 + 40 * (1 - shade), 60 + 50 * (1 - shade), 92 + 70 * (1 - shade), 1.0)


def letter_colour(x, width):
    glow = 0.85 + 0.15 * math.sin(x / width * math.pi)
    return (255 * glow, 214 * glow, 120 * glow, 1.0)


def render(width, height, colour_at):
    """The PNG rows (filter byte 0, then RGBA) of a picture whose colour at a point is
    colour_at(x, y) (red, green, blue, alpha) or None, each pixel sampled SAMPLES x SAMPLES."""
    raw = bytearray()
    for py in range(height):
        raw.append(0)
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    colour = colour_at(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
                    if colour:
                        for k in range(4):
                            acc[k] += colour[k] * (colour[3] if k < 3 else 1.0)
            n = SAMPLES * SAMPLES
            a = acc[3] / n
            if a > 0:
                raw.extend(int(round(min(255, acc[k] / n / a))) for k in range(3))
            else:
                raw.extend((0, 0, 0))
            raw.append(int(round(a * 255)))
    return raw


def write_png(out, width, height, raw):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(out, "wb") as f:
        f.write(png)


def main():
    out = sys.argv[1]
    cells = letter_cells()
    # Index the cells by row for speed.
    rows = {}
    for (cx, cy) in cells:
        rows.setdefault(int(cy // CELL), []).append((cx, cy))

    def colour_at(x, y):
        if rounded_inside(x, y, PLATE, RADIUS):
            near = rows.get(int(y // CELL), []) + rows.get(int(y // CELL) - 1, [])
            if any(cx <= x < cx + CELL and cy <= y < cy + CELL for (cx, cy) in near):
                return letter_colour(x, WIDTH)
            return plate_colour(y, PLATE)
        if rounded_inside(x - 6, y - 8, PLATE, RADIUS):
            return (0.0, 0.0, 0.0, 0.35)  # the shadow below and to the right
        return None

    write_png(out, WIDTH, HEIGHT, render(WIDTH, HEIGHT, colour_at))


if __name__ == "__main__":
    main()
