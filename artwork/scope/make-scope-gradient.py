"""Draws the colour gradient of the channel window's sample view in its spectrum mode: one row of
256 colours, silence first, from a dark navy through teal and amber to white, as a 24-bit BMP.
The view takes one colour per pixel of the top row, by level.

    make-scope-gradient.py OUTPUT_BMP
"""
import os
import struct
import sys

# Stops by level (0 silence .. 255 loudest), red, green, blue.
STOPS = [
    (0, (10, 12, 26)),
    (72, (20, 60, 110)),
    (140, (30, 150, 150)),
    (200, (230, 180, 60)),
    (255, (255, 255, 240)),
]


def colours():
    out = []
    for i in range(256):
        for (a, ca), (b, cb) in zip(STOPS, STOPS[1:]):
            if a <= i <= b:
                f = (i - a) / (b - a)
                out.append(tuple(int(round(x + (y - x) * f)) for x, y in zip(ca, cb)))
                break
    return out


def bmp(row):
    # Rows of a BMP are padded to four bytes: 256 pixels of three bytes need none.
    pixels = b''.join(struct.pack('<3B', b, g, r) for r, g, b in row)
    header = struct.pack('<2sIHHI', b'BM', 14 + 40 + len(pixels), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, len(row), 1, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def main():
    out = sys.argv[1]
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    tmp = out + '.tmp'
    with open(tmp, 'wb') as f:
        f.write(bmp(colours()))
    os.replace(tmp, out)


if __name__ == '__main__':
    main()
