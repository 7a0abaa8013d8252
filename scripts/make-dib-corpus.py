#!/usr/bin/env python3
"""Writes the damaged-file corpora the bitmap fuzz targets replay:
tests/data/corpus/DIBBitmap (bitmap streams), DIBTga and DIBPng. Deterministic; run it
again to regenerate the committed files."""
import os
import random
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "corpus")


def write(folder, name, data):
    path = os.path.join(ROOT, folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)


def bmp(width, height, bits, pixels, compression=0, palette=None, colors_used=0, header_size=40,
        image_size=None, masks=b""):
    palette = palette if palette is not None else (
        b"".join(struct.pack("<I", i * 0x010101) for i in range(1 << bits)) if bits <= 8 else b"")
    info = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bits, compression,
                       len(pixels) if image_size is None else image_size, 2835, 2835, colors_used, 0)
    info = info.ljust(header_size, b"\0") if header_size >= 40 else info[:header_size]
    body = info + masks + palette
    return b"BM" + struct.pack("<IHHI", 14 + len(body) + len(pixels), 0, 0, 14 + len(body)) + body + pixels


def rows(width, height, bits, seed):
    rnd = random.Random(seed)
    stride = ((width * bits + 31) // 32) * 4
    return bytes(rnd.randrange(256) for _ in range(stride * height))


def damaged(data, seed, count=4):
    rnd = random.Random(seed)
    out = bytearray(data)
    for _ in range(count):
        out[rnd.randrange(len(out))] = rnd.randrange(256)
    return bytes(out)


def bitmap_corpus():
    good = {
        "mono": bmp(5, 3, 1, rows(5, 3, 1, 1)),
        "nibble": bmp(7, 2, 4, rows(7, 2, 4, 2)),
        "index": bmp(3, 3, 8, rows(3, 3, 8, 3)),
        "fields565": bmp(2, 2, 16, rows(2, 2, 16, 4), compression=3,
                         masks=struct.pack("<III", 0xF800, 0x07E0, 0x001F)),
        "rgb": bmp(4, 2, 24, rows(4, 2, 24, 5)),
        "topdown": bmp(4, -2, 24, rows(4, 2, 24, 6)),
        "argb": bmp(3, 2, 32, rows(3, 2, 32, 7)),
        "rle8": bmp(4, 3, 8, b"\x04\x07\x00\x00\x00\x03\x01\x02\x03\x00\x00\x00\x00\x02\x02\x00\x01\x09\x00\x01",
                    compression=1),
        "rle4": bmp(5, 1, 4, b"\x02\x12\x00\x03\xab\xc0\x00\x01", compression=2),
        "core": b"BM" + b"\0" * 12 + struct.pack("<IHHHH", 12, 2, 1, 1, 8) + bytes(768) + b"\x05\x06\0\0",
    }
    for name, data in good.items():
        write("DIBBitmap", name + ".bmp", data)
        write("DIBBitmap", name + "-cut.bmp", data[: len(data) * 2 // 3])
        for i in range(3):
            write("DIBBitmap", "%s-flip%d.bmp" % (name, i), damaged(data, sum(name.encode()) + i))
    bad = {
        "v4header": bmp(1, 1, 24, rows(1, 1, 24, 8), header_size=108),
        "huge": bmp(60000, 60000, 32, b"\0" * 16),
        "negwidth": bmp(-4, 2, 24, rows(4, 2, 24, 9)),
        "minheight": bmp(1, -2147483648, 24, rows(1, 1, 24, 9)),
        "bits7": bmp(4, 2, 7, rows(4, 2, 8, 10)),
        "bits0": bmp(4, 2, 0, b""),
        "compression9": bmp(1, 1, 24, rows(1, 1, 24, 11), compression=9),
        "rle8on24": bmp(2, 2, 24, b"\x02\x01\x00\x01", compression=1),
        "rlelong": bmp(2, 2, 8, b"\x02\x01\x00\x01", compression=1, image_size=100000),
        "rlezero": bmp(2, 2, 8, b"", compression=1, image_size=0),
        "rlerun": bmp(2, 2, 8, b"\xff\x01\xff\x02\x00\x00\xff\x03", compression=1),
        "rledelta": bmp(2, 2, 8, b"\x00\x02\xff\xff\x01\x01\x00\x02", compression=1),
        "rleliteral": bmp(2, 2, 8, b"\x00\xff\x01\x02", compression=1),
        "rle4literal": bmp(3, 2, 4, b"\x00\xfe\x12", compression=2),
        "rletall": bmp(1, 30000, 8, b"\x00\x02\x00\xff\x01\x07\x00\x01", compression=1),
        "fieldszero": bmp(2, 2, 16, rows(2, 2, 16, 12), compression=3, masks=struct.pack("<III", 0, 0, 0)),
        "fieldswide": bmp(2, 2, 16, rows(2, 2, 16, 12), compression=3,
                          masks=struct.pack("<III", 0xFF0000, 0xFF00, 0xFF)),
        "colorshuge": bmp(1, 1, 8, rows(1, 1, 8, 13), colors_used=0xFFFFFFFF),
        "signature": b"XM" + bmp(1, 1, 24, rows(1, 1, 24, 14))[2:],
        "short": b"BM\x01\x02",
        "empty": b"",
    }
    for name, data in bad.items():
        write("DIBBitmap", name + ".bmp", data)


def tga(type_, width, height, depth, pixels):
    return bytes([0, 0, type_]) + bytes(9) + struct.pack("<HHBB", width, height, depth, 0) + pixels


def tga_corpus():
    good = {
        "rgb": tga(2, 3, 2, 24, bytes(range(18))),
        "argb": tga(2, 2, 2, 32, bytes(range(16))),
        "x555": tga(2, 2, 1, 16, b"\xff\x7f\x00\x80"),
        "x15": tga(2, 1, 1, 15, b"\x1f\x00"),
    }
    for name, data in good.items():
        write("DIBTga", name + ".tga", data)
        write("DIBTga", name + "-cut.tga", data[:-3])
        write("DIBTga", name + "-flip.tga", damaged(data, 20 + len(name), 2))
    bad = {
        "rle": tga(10, 2, 2, 24, b"\x81\x01\x02\x03\x81\x04\x05\x06"),
        "mapped": tga(1, 2, 2, 8, bytes(4)),
        "grey": tga(3, 2, 2, 8, bytes(4)),
        "depth7": tga(2, 4, 1, 7, bytes(4)),
        "depth8": tga(2, 4, 1, 8, bytes(4)),
        "huge": tga(2, 65535, 65535, 32, bytes(64)),
        "zero": tga(2, 0, 4, 24, bytes(12)),
        "header": bytes(10),
        "empty": b"",
    }
    for name, data in bad.items():
        write("DIBTga", name + ".tga", data)


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png(width, height, depth, color, raw, extra=b"", interlace=0):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, color, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", zlib.compress(raw)) +
            chunk(b"IEND", b""))


def png_rows(width, height, bpp_bytes, seed):
    rnd = random.Random(seed)
    return b"".join(b"\0" + bytes(rnd.randrange(256) for _ in range(width * bpp_bytes)) for _ in range(height))


def png_corpus():
    phys = chunk(b"pHYs", struct.pack(">IIB", 7559, 7559, 1))
    good = {
        "rgba": png(3, 2, 8, 6, png_rows(3, 2, 4, 1), phys),
        "rgb": png(3, 2, 8, 2, png_rows(3, 2, 3, 2)),
        "grey": png(4, 2, 8, 0, png_rows(4, 2, 1, 3)),
        "grey2": png(5, 1, 2, 0, b"\0" + bytes([0x1B, 0x40])),
        "palette": png(2, 2, 8, 3, b"\0\0\1\0\1\0", chunk(b"PLTE", bytes(range(6))) + chunk(b"tRNS", b"\x80")),
        "rgba16": png(2, 1, 16, 6, png_rows(2, 1, 8, 4)),
        "greyalpha": png(2, 2, 8, 4, png_rows(2, 2, 2, 5)),
        "interlaced": png(9, 9, 8, 6, png_rows(9, 9, 4, 6), interlace=1),
    }
    for name, data in good.items():
        write("DIBPng", name + ".png", data)
        write("DIBPng", name + "-cut.png", data[: len(data) - 20])
        write("DIBPng", name + "-flip.png", damaged(data, 40 + len(name), 3))
    bad = {
        "huge": png(100000, 100000, 8, 6, b"\0" * 8),
        "nopalette": png(2, 2, 8, 3, b"\0\0\1\0\1\0"),
        "baddepth": png(2, 2, 7, 2, png_rows(2, 2, 3, 7)),
        "shortdata": png(50, 50, 8, 6, b"\0" * 10),
        "badcrc": png(2, 2, 8, 2, png_rows(2, 2, 3, 8))[:-1] + b"\0",
        "signature": b"\x89PNG\r\n\x1a",
        "empty": b"",
    }
    for name, data in bad.items():
        write("DIBPng", name + ".png", data)


if __name__ == "__main__":
    bitmap_corpus()
    tga_corpus()
    png_corpus()
