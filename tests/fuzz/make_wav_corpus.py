#!/usr/bin/env python3
"""Writes the corpus of damaged WAV images that the WAV reader's fuzz target replays.

Run from the repository root: tests/fuzz/make_wav_corpus.py
It rebuilds tests/data/corpus/WAVReader/ from a small valid file holding every chunk the
reader knows: the file cut at every length, every chunk's size lowered to every value,
counts and offsets far too large, wrong RIFF sizes and broken formats.
"""
import hashlib
import os
import shutil
import struct

OUT = os.path.join("tests", "data", "corpus", "WAVReader")


def chunk(cid, data):
    body = cid + struct.pack("<I", len(data)) + data
    return body + (b"\0" if len(data) & 1 else b"")


def riff(body, size=None):
    return b"RIFF" + struct.pack("<I", len(body) + 4 if size is None else size) + b"WAVE" + body


def fmt(tag=1, ch=2, rate=44100, bits=16, align=None, ext=None):
    align = ch * bits // 8 if align is None else align
    data = struct.pack("<HHIIHH", tag, ch, rate, rate * align, align, bits)
    if ext is not None:
        data += ext
    return chunk(b"fmt ", data)


def smpl(note=60, fraction=0, loops=1, start=2, end=5):
    data = struct.pack("<9I", 0, 0, 22675, note, fraction, 0, 0, loops, 0)
    if loops:
        data += struct.pack("<6I", 0x20000, 0, start, end, 0, 0)
    return chunk(b"smpl", data)


def cue(points):
    data = struct.pack("<I", len(points))
    for cid, pos in points:
        data += struct.pack("<II4sIII", cid, pos, b"data", 0, 0, pos)
    return chunk(b"cue ", data)


def adtl():
    inner = chunk(b"labl", struct.pack("<I", 1) + b"Loop name\0")
    inner += chunk(b"labl", struct.pack("<I", 2) + b"Second\0")
    inner += chunk(b"note", struct.pack("<I", 2) + b"info\0")
    inner += chunk(b"ltxt", struct.pack("<II", 2, 3) + b"dwnb" + b"\0" * 8)
    return chunk(b"LIST", b"adtl" + inner)


def tlst(count=1, extra=0):
    data = struct.pack("<I", count)
    data += b"cue " + struct.pack("<II", 1, 1) + bytes([0xFF, 64, 0x90, 0]) + struct.pack("<II", 0, extra)
    return chunk(b"tlst", data)


def strc(count=3, header=28, level=10, grid=0):
    data = struct.pack("<7I", header, count, 0, 0, 1, level, grid & 0xFFFFFFFF)
    data += struct.pack("<IQ8sf", 2, 0, b"\0" * 8, 3.0)
    data += struct.pack("<IQ8sf", 0, 3, b"\0" * 8, 0.0)
    data += struct.pack("<IQ8sf", 2, 6, b"\0" * 8, 99.0)
    return chunk(b"strc", data)


def acid(flags=0, beats=2, tempo=120.0):
    return chunk(b"acid", struct.pack("<IHHfIHHf", flags, 60, 0x80, 0.0, beats, 4, 4, tempo))


def info():
    return chunk(b"LIST", b"INFO" + chunk(b"INAM", b"Title\0") + chunk(b"ICMT", b"Odd\0"))


def data16(frames=8, ch=2):
    return chunk(b"data", bytes((i * 37) & 0xFF for i in range(frames * ch * 2)))


def base_chunks():
    return [fmt(), data16(), smpl(), chunk(b"inst", bytes([60, 0xF6, 0, 0, 127, 0, 127])), acid(),
            strc(), cue([(1, 1), (2, 4)]), adtl(), tlst(), info()]


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    files = {}

    def add(name, image):
        key = hashlib.sha1(image).hexdigest()[:12]
        files.setdefault(key, (name, image))

    chunks = base_chunks()
    full = riff(b"".join(chunks))
    add("base", full)

    # The file cut at every length.
    for n in range(len(full)):
        add("cut%04d" % n, full[:n])

    # Every chunk's size field lowered to every value (the bytes after it stay).
    for k, c in enumerate(chunks):
        size = struct.unpack("<I", c[4:8])[0]
        for s in range(size):
            damaged = list(chunks)
            damaged[k] = c[:4] + struct.pack("<I", s) + c[8:]
            add("chunk%d_size%03d" % (k, s), riff(b"".join(damaged)))
        # and raised past the file, and negative
        for s in (size + 1, size + 1000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF):
            damaged = list(chunks)
            damaged[k] = c[:4] + struct.pack("<I", s) + c[8:]
            add("chunk%d_big%08x" % (k, s), riff(b"".join(damaged)))

    # Wrong RIFF sizes.
    body = b"".join(chunks)
    for s in (0, 1, 4, 5, len(body) + 3, len(body) + 5, 0xFFFFFFF8, 0xFFFFFFF9, 0xFFFFFFFF):
        add("riff%08x" % s, riff(body, s))

    def variant(name, **replace):
        c = base_chunks()
        for index, value in replace.items():
            c[int(index[1:])] = value
        add(name, riff(b"".join(c)))

    # Counts and offsets far too large.
    variant("smpl_loops_huge", i2=smpl(loops=0xFFFFFFFF))
    variant("smpl_loop_reversed", i2=smpl(start=7, end=3))
    variant("smpl_loop_negative", i2=smpl(start=0x80000000, end=0xFFFFFFFF))
    variant("smpl_note_huge", i2=smpl(note=0xFFFFFFFF, fraction=0xFFFFFFFF))
    variant("cue_count_huge", i6=chunk(b"cue ", struct.pack("<I", 0xFFFFFFFF) + b"\1" * 30))
    variant("tlst_count_huge", i8=tlst(count=0xFFFFFFFF))
    variant("tlst_extra_huge", i8=tlst(count=3, extra=0xFFFFFFF0))
    variant("strc_count_huge", i5=strc(count=0xFFFFFFFF))
    variant("strc_header_huge", i5=strc(header=0xFFFFFFF0))
    variant("strc_grid_fine", i5=strc(grid=200), i4=acid(flags=4, tempo=120.0))
    variant("strc_grid_negative", i5=strc(grid=-200), i4=acid(flags=4, tempo=120.0))
    variant("strc_tempo_inf", i4=acid(flags=4, tempo=float("inf")))
    variant("strc_tempo_nan", i4=acid(flags=4, tempo=float("nan")))
    variant("strc_tempo_tiny", i4=acid(flags=4, tempo=1e-30))
    variant("strc_tempo_huge", i4=acid(flags=4, tempo=3e38))
    variant("acid_beats_huge", i4=acid(beats=0xFFFFFFFF))
    variant("ltxt_length_huge", i7=chunk(b"LIST", b"adtl" + chunk(b"ltxt", struct.pack("<II", 2, 0xFFFFFFFF) + b"rgn " + b"\0" * 8)))
    variant("labl_no_zero", i7=chunk(b"LIST", b"adtl" + chunk(b"labl", struct.pack("<I", 2) + b"x" * 9)))
    variant("list_short", i7=chunk(b"LIST", b"ad"))
    nested = chunk(b"INAM", b"deep\0")
    for _ in range(100):
        nested = chunk(b"LIST", b"INFO" + nested)
    variant("list_nested_deep", i9=nested)

    # Broken formats.
    variant("fmt_short", i0=chunk(b"fmt ", b"\1\0\2\0"))
    variant("fmt_empty", i0=chunk(b"fmt ", b""))
    variant("fmt_channels0", i0=fmt(ch=0, align=4))
    variant("fmt_align0", i0=fmt(align=0))
    variant("fmt_bits0", i0=fmt(bits=0, align=4))
    variant("fmt_rate0", i0=fmt(rate=0))
    variant("fmt_8bit", i0=fmt(bits=8))
    variant("fmt_24_align_wrong", i0=fmt(bits=24, align=4))
    variant("fmt_24", i0=fmt(bits=24), i1=data16(frames=5, ch=3))
    variant("fmt_20", i0=fmt(bits=20, align=6))
    variant("fmt_32pcm", i0=fmt(bits=32), i1=chunk(b"data", struct.pack("<8i", 1, -1, 2**31 - 1, -2**31, 0x49000000, 5, 6, 7)))
    variant("fmt_32float", i0=fmt(tag=3, bits=32), i1=chunk(b"data", struct.pack("<8f", 1e30, -1e30, float("nan"), float("inf"), 0.5, -0.5, 2.0, 0.0)))
    variant("fmt_64float", i0=fmt(tag=3, bits=64))
    variant("fmt_many_channels", i0=fmt(ch=6))
    variant("fmt_mono_odd_data", i0=fmt(ch=1), i1=chunk(b"data", b"\1\2\3"))
    pcm = bytes.fromhex("0100000000001000800000aa00389b71")
    flt = bytes.fromhex("0300000000001000800000aa00389b71")
    variant("ext_24_pcm", i0=fmt(tag=0xFFFE, bits=24, ext=struct.pack("<HHI", 22, 24, 3) + pcm), i1=data16(frames=4, ch=3))
    variant("ext_32_float", i0=fmt(tag=0xFFFE, bits=32, ext=struct.pack("<HHI", 22, 32, 3) + flt))
    variant("ext_short", i0=fmt(tag=0xFFFE, bits=24, ext=struct.pack("<H", 22)))
    variant("ext_unknown_sub", i0=fmt(tag=0xFFFE, bits=32, ext=struct.pack("<HHI", 22, 32, 3) + b"\7" * 16))

    # Chunk order.
    c = base_chunks()
    add("data_before_fmt", riff(c[1] + c[0] + b"".join(c[2:])))
    add("two_data", riff(c[0] + c[1] + c[1] + b"".join(c[2:])))
    add("two_fmt", riff(fmt(tag=3, bits=32) + c[0] + c[1]))
    add("no_data", riff(c[0] + b"".join(c[2:])))
    add("header_only", b"RIFF\0\0\0\0WAVE")
    add("not_wave", b"RIFF\x10\0\0\0WAVX" + c[0])

    for key, (name, image) in sorted(files.items(), key=lambda kv: kv[1][0]):
        with open(os.path.join(OUT, name + ".wav"), "wb") as f:
            f.write(image)
    print("%d files in %s" % (len(files), OUT))


if __name__ == "__main__":
    main()
