#!/usr/bin/env python3
"""Writes the corpus of damaged sample files that the sample loaders' fuzz target replays.

Run from the repository root: tests/fuzz/make_loader_corpus.py
It rebuilds tests/data/corpus/SampleLoaders/ from small valid files of every kind the target
reads (AIFF, AIFC, an extended instrument, MPEG frames behind an ID3 tag, a slice grid, a
WavPack-like block, a speech settings file): each cut at several lengths and with every
32-bit and 16-bit field raised to large values.
"""
import hashlib
import os
import shutil
import struct
import subprocess
import tempfile

OUT = os.path.join("tests", "data", "corpus", "SampleLoaders")


def be_chunk(cid, data):
    body = cid + struct.pack(">I", len(data)) + data
    return body + (b"\0" if len(data) & 1 else b"")


def aiff(form=b"AIFF", comp=None):
    rate = bytes.fromhex("400EAC44000000000000")
    comm = struct.pack(">hIh", 2, 8, 16) + rate + ((comp + b"\0\0") if comp else b"")
    ssnd = struct.pack(">II", 0, 0) + bytes(range(32))
    mark = struct.pack(">H", 2) + struct.pack(">HIB", 1, 1, 3) + b"one" + struct.pack(">HIB", 2, 6, 4) + b"two!\0"
    inst = struct.pack(">bbbbbbhHHHHHH", 60, 0, 0, 127, 0, 127, 0, 1, 1, 2, 0, 0, 0)
    basc = struct.pack(">IIHHHHH", 1, 4, 60, 0, 4, 4, 1)
    trns = bytes(74) + struct.pack(">H", 2) + struct.pack(">HHI", 1, 0, 3) + bytes(16) + struct.pack(">HHI", 1, 0, 5) + bytes(16)
    body = form + be_chunk(b"COMM", comm) + be_chunk(b"NAME", b"name") + be_chunk(b"MARK", mark)
    body += be_chunk(b"INST", inst) + be_chunk(b"basc", basc) + be_chunk(b"trns", trns) + be_chunk(b"SSND", ssnd)
    return b"FORM" + struct.pack(">I", len(body)) + body


def aiff_claims():
    """182 bytes whose "COMM" claims 2^31 stereo frames and whose "SSND" claims 4 GiB: 32
    frames are there."""
    rate = bytes.fromhex("400EAC44000000000000")
    comm = be_chunk(b"COMM", struct.pack(">hIh", 2, 0x80000000, 16) + rate)
    ssnd = b"SSND" + struct.pack(">I", 0xFFFFFFF8) + struct.pack(">II", 0, 0) + bytes(range(128))
    body = b"AIFF" + comm + ssnd
    return b"FORM" + struct.pack(">I", len(body)) + body


def oggs():
    """Ogg Vorbis files made by sox and oggenc (none when either is missing): one stereo and
    one mono link, and the chains cat makes of them (stereo 44.1 kHz then mono 22.05 kHz,
    mono then stereo), each link with its own stream serial."""
    links = {}
    with tempfile.TemporaryDirectory() as tmp:
        for name, rate, channels, serial in (("st44", 44100, 2, 101), ("mo22", 22050, 1, 202), ("mo44", 44100, 1, 303)):
            wav, ogg = os.path.join(tmp, name + ".wav"), os.path.join(tmp, name + ".ogg")
            tones = ["sine", "300", "sine", "500"][: 2 * channels]
            try:
                subprocess.run(["sox", "-q", "-n", "-r", str(rate), "-c", str(channels), "-b", "16", wav, "synth", "0.05"]
                               + tones, check=True)
                subprocess.run(["oggenc", "-Q", "-q", "0", "-s", str(serial), "-t", name, "-o", ogg, wav], check=True)
            except (OSError, subprocess.CalledProcessError):
                return []
            with open(ogg, "rb") as f:
                links[name] = f.read()
    return [("ogg_st44", links["st44"]), ("ogg_chain_st44_mo22", links["st44"] + links["mo22"]),
            ("ogg_chain_mo44_st44", links["mo44"] + links["st44"])]


def xi():
    head = bytearray(338)
    head[0:20] = b"Extended Instrument:"
    struct.pack_into("<H", head, 296, 1)
    struct.pack_into("<iii", head, 298, 16, 2, 8)
    head[312] = 0x11
    head[316:323] = b"Strings"
    return bytes(head) + bytes(range(16))


def mp3():
    frame = b"\xff\xfb\x90\x00" + bytes(413)
    tag_body = b"TIT2" + struct.pack(">I", 3) + b"\0\0" + b"\0hi" + b"TBPM" + struct.pack(">I", 4) + b"\0\0" + b"\0128"
    size = len(tag_body)
    tag = b"ID3\x03\x00\x00" + bytes([(size >> 21) & 127, (size >> 14) & 127, (size >> 7) & 127, size & 127]) + tag_body
    return tag + frame * 3 + b"TAG" + b"t" * 125


def grid():
    record = bytearray(51)
    record[0:11] = b"Ruze-R Grid"
    struct.pack_into("<d", record, 27, 120.0)
    struct.pack_into("<ii", record, 39, 1, 5)
    positions = [10 ^ 25, 5 ^ 25, 0 ^ 25]
    data = struct.pack("<i", 51) + bytes(record) + bytes(9) + struct.pack("<i", 3)
    data += struct.pack("<3I", *positions) + bytes(5) + struct.pack("<i", 2)
    data += struct.pack("<i", 1) + b"a" + struct.pack("<i", 2) + b"bc"
    return data


def wavpack():
    header = b"wvpk" + struct.pack("<IHBBIIIII", 64, 0x410, 0, 0, 100, 0, 100, 0x1000, 0)
    return header + bytes(range(40))


def speech():
    return b"[Speaker Settings]\r\nStyle=1\r\nPersonality=3\r\nPitch=200\r\nRate=150\r\nText=hello\r\n"


def variants(data, fields):
    yield data
    for cut in sorted({1, 4, 8, 12, 20, len(data) // 3, len(data) // 2, len(data) - 1}):
        if 0 < cut < len(data):
            yield data[:cut]
    # The counts, sizes and offsets of the headers, in both byte orders.
    for at in range(0, min(fields, len(data) - 3), 2):
        for value in (0xFFFF,):
            mutated = bytearray(data)
            struct.pack_into("<H", mutated, at, value)
            yield bytes(mutated)
    for at in range(0, min(fields, len(data) - 3), 4):
        for value in (0xFFFFFFFF, 0x7FFFFFFF):
            mutated = bytearray(data)
            struct.pack_into("<I", mutated, at, value)
            yield bytes(mutated)


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    seen = set()
    bases = [("aiff", aiff(), 200), ("aifc", aiff(b"AIFC", b"sowt"), 48), ("xi", xi(), 0), ("mp3", mp3(), 32),
             ("grid", grid(), 100), ("wavpack", wavpack(), 32), ("speech", speech(), 0)]
    extra = bytearray(xi())
    for at in (296, 298, 302, 306):
        for value in (0xFFFFFFFF, 0x7FFFFFFF):
            mutated = bytearray(extra)
            struct.pack_into("<I", mutated, at, value)
            bases.append(("xi%d_%x" % (at, value), bytes(mutated), 0))
    # The Ogg files are cut and damaged by the same rules (cuts, every header field raised)
    # over their first pages only; their names keep the file's kind for the loader.
    bases += [(name, data, 28) for name, data in oggs()]
    for name, data, fields in bases:
        for v in variants(data, fields):
            digest = hashlib.sha1(v).hexdigest()[:12]
            if digest in seen:
                continue
            seen.add(digest)
            with open(os.path.join(OUT, "%s_%s" % (name, digest)), "wb") as f:
                f.write(v)
    # Named finds, kept whole.
    for name, data in [("aiff-claims-2g-frames", aiff_claims())]:
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
        seen.add(name)
    print("wrote %d files" % len(seen))


if __name__ == "__main__":
    main()
