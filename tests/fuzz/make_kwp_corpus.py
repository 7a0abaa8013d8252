#!/usr/bin/env python3
"""Writes the corpus of damaged project files that the project reader's fuzz target replays.

Run from the repository root: tests/fuzz/make_kwp_corpus.py
It rebuilds tests/data/corpus/KwPLoad/ (keeping the inputs the fuzzer found, fuzz_*) from a small project holding every kind of event:
the project in several older versions, cut at every event boundary and one byte into every event, with every length field
claiming more than the file holds, and with the values that once went wrong: a PPQ of 0,
pattern 5000, playlist tracks 200 and up, more mixer-track records than tracks, channel
indexes far beyond the list, and state files of every kind.
"""
import hashlib
import os
import struct

OUT = os.path.join("tests", "data", "corpus", "KwPLoad")


def varlen(n):
    out = b""
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out += bytes([b | 0x80])
        else:
            return out + bytes([b])


class Events:
    def __init__(self):
        self.items = []  # (offset of the length field or None, bytes)

    def fixed(self, eid, value):
        size = 1 if eid < 64 else 2 if eid < 128 else 4
        self.items.append((None, bytes([eid]) + (value & (2 ** (8 * size) - 1)).to_bytes(size, "little")))
        return self

    def data(self, eid, payload):
        self.items.append((1, bytes([eid]) + varlen(len(payload)) + payload))
        return self

    def ansi(self, eid, text):
        return self.data(eid, text.encode("latin-1") + b"\0")

    def text(self, eid, text):
        return self.data(eid, text.encode("utf-16-le") + b"\0\0")

    def body(self):
        return b"".join(b for _, b in self.items)


def kwp(kind, events, ppq=96, header_length=6):
    body = events.body()
    padding = max(0, min(header_length, 64) - 6)
    header = b"Kwhd" + struct.pack("<IHHH", header_length, kind, 0, ppq) + b"\0" * padding
    return header + b"Kwdt" + struct.pack("<I", len(body)) + body


def i32s(*values):
    return struct.pack("<%di" % len(values), *values)


def plugin_record(track=0, slot=0, kind=2, flags=0x10 | 0x40 | 1):
    return i32s(track, slot, kind, 0) + struct.pack("<I", flags) + b"\x02" + b"\0" * 15 + i32s(10, 20, 300, 200)


def channel(e, index, kind=0, plugin=""):
    e.fixed(64, index).fixed(21, kind)
    e.text(201, plugin).data(212, plugin_record()).text(203, "Chan %d" % index).fixed(155, 3).fixed(128, 0x336699)
    if plugin:
        e.data(213, b"\x01\x02\x03\x04")
    e.fixed(0, 1).data(209, i32s(100, 0, 0, 4, 144))
    if kind == 1:
        e.data(210, bytes(range(132)))
    for eid, v in ((138, 0x00800080), (139, 0x00010100), (89, 10), (97, 128), (69, 128), (86, 256), (71, 1024),
                   (83, 0), (74, 0), (75, 0), (76, 0), (85, 2048), (131, 0x00800000), (70, 0x101), (22, 2)):
        e.fixed(eid, v)
    e.fixed(15, 1).fixed(94, 0)
    e.data(219, i32s(6400, 10000, 0, 256, 0, 1)).data(229, i32s(0, 12800, 0, 0, 0))
    e.data(221, i32s(0, 500) + b"\x01").data(215, i32s(-1) + b"\0" * 112)
    e.fixed(132, 0x00010001).fixed(144, 2).fixed(145, 0)
    if kind == 5:
        e.data(234, i32s(1, 64) + b"\x01")
    e.data(228, i32s(100, 0, 0, 0)).data(228, i32s(60, 0, 0, 0))
    for s in range(5):
        e.data(218, i32s(0, 1, 100, 20000, 20000, 30000, 50, 20000, 0, 100, 20000, 0, 32950, 0, 0, 0, -101))
    e.fixed(143, 0x10B).fixed(20, 1).text(196, "/nowhere/sample%d.wav" % index).fixed(135, 48).fixed(142, 12)
    e.fixed(65, 2)
    for eid in (73, 72, 96, 88, 87, 78, 92, 77, 91):
        e.fixed(eid, (30 << 8) + 5)
    e.text(193, "Verse").fixed(150, 0x123456).fixed(25, 3).fixed(26, 1).fixed(148, (2 << 24) | 48).text(205, "Fill")


def project(version="12.0.0", channels=((0, 0, ""), (1, 1, ""), (2, 2, "Synth"), (3, 5, ""))):
    e = Events().ansi(199, version)
    e.fixed(156, 130000).fixed(67, 2).fixed(9, 1).fixed(11, 20).fixed(80, 0xFF00).fixed(17, 4).fixed(18, 4)
    e.data(217, i32s(96, 384)).fixed(23, 2).fixed(30, 1).fixed(10, 1)
    e.text(194, "Title").text(206, "Genre").text(207, "Author").text(202, "/data").text(195, "Notes")
    e.text(197, "https://example.org").data(237, struct.pack("<dd", 44000.5, 0.25))
    e.text(231, "Audio clips").text(231, "Drums").fixed(146, 1)
    e.data(216, i32s(0, 0x10000, 5000))
    e.data(198, b"{\\rtf1\\ansi Old {\\b comments}\\par}")
    e.fixed(65, 1).data(223, i32s(0, 0x10000, 3000, 96, 0x10000, 4000))
    e.data(224, i32s(0) + struct.pack("<HH", 0x4000, 0) + i32s(48) + struct.pack("<hH", 60, 0) + bytes([120, 0, 64, 0, 64, 100, 128, 128]))
    e.data(226, i32s(4194311, 0, 0x10000, 4, 469)).text(230, "value*2").data(227, i32s(0, 0x10001, 0x20000, 8, 469))
    for index, kind, plugin in channels:
        channel(e, index, kind, plugin)
    e.data(233, i32s(0, 0x50015000, 384) + struct.pack("<hH", 196, 0) + bytes(8) + i32s(-1, -1))
    e.fixed(129, (3 << 16) | 2)
    e.fixed(148, 768).text(205, "Chorus")
    e.data(238, i32s(5, 0x336699, 0) + b"\x01" + struct.pack("<f", 1.0) + i32s(1) + b"\0" + i32s(0, 0, 5, 0, 1, 0) + b"\0")
    e.text(239, "Beats")
    e.fixed(29, 1).fixed(31, 0)
    for t in range(3):
        e.fixed(149, 0x223344).fixed(95, 3).text(204, "Track %d" % t)
        e.data(236, struct.pack("<fI", 12.5, 0x2D | (1 << 6)))
        e.text(201, "Fx").data(212, plugin_record(t, 1, 2, 0x40)).data(213, b"\x09\x08")
        e.data(235, bytes([1]) + bytes(104)).fixed(154, 0xFFFFFFFF).fixed(147, 0xFFFFFFFF)
    e.data(225, i32s(0, 0x20000000 + 0x1FC0, 10000, 0, 0x40000000, 8000))
    e.fixed(133, 300)
    return e


def state_files():
    e = Events().ansi(199, "12.0.0")
    channel(e, 0, 3)
    channel(e, 1, 0)
    yield "channel_state", kwp(32, e)
    e = Events().ansi(199, "12.0.0").text(201, "Fx").data(212, plugin_record(0, 0, 2, 0x40)).data(213, b"\x01")
    yield "plugin_state", kwp(48, e)
    yield "plugin_as_channel", kwp(32, e)
    e = Events().ansi(199, "12.0.0").fixed(149, 1).text(204, "T").data(236, struct.pack("<fI", 1.0, 0x2C))
    e.text(201, "Fx").data(212, plugin_record(0, 4, 2, 0)).data(225, i32s(0, 0x20001FC0, 9000))
    yield "mixer_state", kwp(64, e)
    yield "score", kwp(16, Events().ansi(199, "12.0.0").fixed(65, 0).data(224, bytes(24 * 3)))
    yield "clip", kwp(24, Events().ansi(199, "12.0.0").fixed(65, 0).data(223, i32s(0, 1, 2, 5, 1, 3)))


def main():
    # Inputs the fuzzer found (fuzz_*) are kept, with the samples they name (samples/, found
    # from the replay's working folder); everything else is made again.
    os.makedirs(OUT, exist_ok=True)
    for name in os.listdir(OUT):
        if not name.startswith("fuzz_") and os.path.isfile(os.path.join(OUT, name)):
            os.remove(os.path.join(OUT, name))
    files = {}

    base = project()
    whole = kwp(0, base)
    files["project"] = whole
    for version in ("1.3.0", "2.0.0", "3.2.0", "3.5.0", "5.3.4", "5.3.6", "8.0.0", "10.0.0", "11.5.0", "99.0.0"):
        files["version_" + version] = kwp(0, project(version))
    for name, data in state_files():
        files[name] = data

    # Values that once went wrong.
    files["ppq_0"] = kwp(0, base, ppq=0)
    files["ppq_3"] = kwp(0, base, ppq=3)
    files["ppq_16"] = kwp(0, base, ppq=16)
    files["header_long"] = kwp(0, base, header_length=30)
    files["header_huge"] = kwp(0, base, header_length=0xFFFFFFF0)
    files["pattern_5000"] = kwp(0, Events().ansi(199, "12.0.0").fixed(67, 5000).fixed(65, 5000).text(193, "x")
                                .data(223, i32s(0, 1, 1)))
    files["zero_grid"] = kwp(0, Events().ansi(199, "12.0.0").fixed(17, 0).fixed(18, 0).fixed(65, 3).fixed(91, 0x0105))
    far = Events().ansi(199, "12.0.0")
    for track in (199, 200, 255, 1000, -1, 0x7FFFFFFF):
        far.data(238, i32s(track, 1, 2) + b"\x01" + struct.pack("<f", 2.0) + i32s(1) + b"\0" + i32s(9, 9, 99, 1, 1, -5) + b"\0")
        far.text(239, "far")
    files["playlist_tracks_far"] = kwp(0, far)
    overflow = Events().ansi(199, "12.0.0")
    for t in range(130):
        overflow.text(204, "T").data(236, struct.pack("<fI", float("nan"), 0xFFFFFFFF)).data(235, bytes([1]) * 200)
        overflow.fixed(147, t % 90)
    files["mixer_overflow"] = kwp(0, overflow)
    for version in ("3.0.0", "5.0.0"):
        files["mixer_overflow_" + version] = kwp(0, Events().ansi(199, version).fixed(147, 64).fixed(147, 200)
                                                 .fixed(147, 0))
    for index in (4094, 4095, 65535):
        files["channel_%d" % index] = kwp(0, Events().ansi(199, "12.0.0").fixed(64, index).fixed(22, 250)
                                          .data(209, bytes(64)).data(220, bytes(64)).data(228, bytes(40))
                                          .data(228, bytes(40)).data(228, bytes(40)))
    many = Events().ansi(199, "12.0.0").fixed(64, 0)
    for _ in range(9):
        many.data(218, bytes(100)).data(228, bytes(20))
    many.data(210, bytes(300)).data(215, bytes(300)).data(219, bytes(100)).data(221, bytes(50))
    many.data(229, bytes(50)).data(226, bytes(50)).data(237, bytes(50)).data(212, bytes(100))
    many.fixed(88, 0xFFFF).fixed(87, 0xFF40).fixed(92, 0xFF7F).fixed(68, 0xFFFF)
    files["surplus_counted_events"] = kwp(0, many)
    files["ids_240_255"] = kwp(0, Events().ansi(199, "12.0.0").data(240, b"abc").data(255, b"").text(193, "y"))

    # Cut at every event boundary and one byte into every event.
    offset = 22
    cuts = set()
    for _, b in base.items:
        cuts.update((offset, offset + 1))
        offset += len(b)
    for cut in sorted(cuts):
        if 0 < cut < len(whole):
            files["cut_%05d" % cut] = whole[:cut]
    # Every length field claiming more than the file holds.
    for i, (lenpos, b) in enumerate(base.items):
        if lenpos is None:
            continue
        items = list(base.items)
        items[i] = (lenpos, b[:1] + b"\xff\xff\xff\x0f" + b[1:])
        e = Events()
        e.items = items
        files["long_length_%03d" % i] = kwp(0, e)
    files["length_groups_endless"] = kwp(0, Events().ansi(199, "12.0.0")) + b"\xc1" + b"\xff" * 20

    for name, data in sorted(files.items()):
        with open(os.path.join(OUT, name + ".kwp"), "wb") as f:
            f.write(data)
    digest = hashlib.sha1(b"".join(files[k] for k in sorted(files))).hexdigest()[:12]
    print("%d files, %s" % (len(files), digest))


if __name__ == "__main__":
    main()
