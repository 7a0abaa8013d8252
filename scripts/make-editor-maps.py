#!/usr/bin/python3
"""Writes the audio editor's default curves and the equalizer's spectrogram palette:
"Maps/EQ - default.ziv" (flat at unity gain), "Maps/Spectral mask - default.ziv" (fully open)
and "Artwork/EQ.bmp" (256 colours from dark blue through green and yellow to white, one row).
The frequency curves are envelope streams of the equalizer curve class with their points in Hz.
The tools' impulse shapes are mapping curves over 0..1: "Maps/Blur - Default.ziv" (flat at full
level: the plain noise burst) and "Maps/Env filter - Default.ziv" (a rise to full level at the
middle and a fall back, a smoothing kernel).

Usage: make-editor-maps.py DATA_FOLDER
"""
import os
import struct
import sys

EQ_CLASS = 7
MAP_CLASS = 3
STREAM_VERSION = 3
TOP_HZ = 100000.0  # above half of every rate the editor opens


def curve(value, points=None, class_id=EQ_CLASS):
    points = points or [(0.0, value), (TOP_HZ, value)]
    out = struct.pack('<iii', class_id, STREAM_VERSION, len(points))
    previous = 0.0
    for t, v in points:
        out += struct.pack('<ddf4B', t - previous, v, 0.0, 0, 0, 0, 0)
        previous = t
    out += struct.pack('<B3Biiii', 0, 0, 0, 0, -1, -1, -1, -1)
    return out


def palette():
    stops = [(0, (0, 0, 0)), (64, (16, 24, 96)), (128, (24, 160, 72)), (192, (232, 216, 40)), (255, (255, 255, 255))]
    colours = []
    for i in range(256):
        for (a, ca), (b, cb) in zip(stops, stops[1:]):
            if a <= i <= b:
                f = (i - a) / (b - a)
                colours.append(tuple(int(round(x + (y - x) * f)) for x, y in zip(ca, cb)))
                break
    row = b''.join(struct.pack('<3B', c[2], c[1], c[0]) for c in colours)
    header = struct.pack('<2sIHHI', b'BM', 14 + 40 + len(row), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, 256, 1, 1, 24, 0, len(row), 2835, 2835, 0, 0)
    return header + info + row


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + '.tmp'
    with open(tmp, 'wb') as f:
        f.write(data)
    os.replace(tmp, path)


def main():
    folder = sys.argv[1]
    write(os.path.join(folder, 'Maps', 'EQ - default.ziv'), curve(0.5))
    write(os.path.join(folder, 'Maps', 'Spectral mask - default.ziv'), curve(1.0))
    write(os.path.join(folder, 'Artwork', 'EQ.bmp'), palette())
    write(os.path.join(folder, 'Maps', 'Blur - Default.ziv'), curve(0, [(0.0, 1.0), (1.0, 1.0)], MAP_CLASS))
    write(os.path.join(folder, 'Maps', 'Env filter - Default.ziv'),
          curve(0, [(0.0, 0.0), (0.5, 1.0), (1.0, 0.0)], MAP_CLASS))


if __name__ == '__main__':
    main()
