#!/usr/bin/env python3
"""Writes the corpora of the preset files' fuzz targets.

Run from the repository root: tests/fuzz/make_vstpreset_corpus.py
It rebuilds tests/data/corpus/VstPresetChunks/ (VST 2 program and bank files: a program of
values, a program chunk, a bank of values and a bank chunk, then the same with bytes before
the first chunk, counts and sizes past the end, a chunk size of 0 and cuts) and
tests/data/corpus/VST3Preset/ (a good file, offsets and sizes past the end, a list of 200
entries, a short class ID, a controller state past the end, a cut list), keeping the inputs the fuzzer found (fuzz_*).
"""
import os
import pathlib
import struct

OUT = os.path.join("tests", "data", "corpus", "VstPresetChunks")
OUT3 = os.path.join("tests", "data", "corpus", "VST3Preset")
CLASS = b"5653544b7754326b7720746573742073"
ID = b"KwT1"


def header(magic, size, count):
    return b"CcnK" + struct.pack(">i", size) + magic + struct.pack(">i", 1) + ID + struct.pack(">ii", 1, count)


def program(values, name=b"Prog", count=None):
    body = name.ljust(28, b"\0") + b"".join(struct.pack(">f", v) for v in values)
    return header(b"FxCk", 48 + 4 * len(values), len(values) if count is None else count) + body


def program_chunk(chunk, size=None):
    body = b"Chunk".ljust(28, b"\0") + struct.pack(">i", len(chunk) if size is None else size) + chunk
    return header(b"FPCh", 52 + len(chunk), 1) + body


def bank(programs):
    return header(b"FxBk", 148 + sum(len(p) - 8 for p in programs), len(programs)) + bytes(128) + b"".join(programs)


def bank_chunk(chunk, size=None):
    return header(b"FBCh", 152 + len(chunk), 4) + bytes(128) + struct.pack(">i", len(chunk) if size is None else size) + chunk


def vst3(chunks, class_id=CLASS, list_offset=None, count=None, entries=None):
    data = b"".join(c[1] for c in chunks)
    offset = 48 + len(data) if list_offset is None else list_offset
    out = b"VST3" + struct.pack("<i", 1) + class_id.ljust(32, b"\0") + struct.pack("<q", offset) + data
    listed = b"List" + struct.pack("<i", len(chunks) if count is None else count)
    pos = 48
    for cid, body in chunks:
        listed += cid + struct.pack("<qq", pos, len(body))
        pos += len(body)
    return out + listed + (entries or b"")


def clean(folder):
    pathlib.Path(folder).mkdir(parents=True, exist_ok=True)
    for f in pathlib.Path(folder).iterdir():
        if not f.name.startswith("fuzz_"):
            f.unlink()


def main():
    clean(OUT)
    clean(OUT3)
    good = vst3([(b"Comp", b"ABCDEFGH"), (b"Cont", b"xy")])
    files3 = {
        "good.vstpreset": good,
        "list_past_end.vstpreset": vst3([(b"Comp", b"ABCD")], list_offset=1 << 40),
        "list_zero.vstpreset": vst3([(b"Comp", b"ABCD")], list_offset=0),
        "many_entries.vstpreset": vst3([(b"Info", b"i")] * 200),
        "count_past_end.vstpreset": vst3([(b"Comp", b"ABCD")], count=0x7FFFFFFF),
        "short_class.vstpreset": vst3([(b"Comp", b"ABCD")], class_id=b"565354"),
        "window_past_end.vstpreset": vst3([], count=1, entries=b"Comp" + struct.pack("<qq", 48, 1 << 40)),
        "negative_window.vstpreset": vst3([], count=1, entries=b"Comp" + struct.pack("<qq", -8, 4)),
        "controller_past_end.vstpreset": vst3([(b"Comp", b"ABCD")], count=2,
                                              entries=b"Cont" + struct.pack("<qq", 52, 1 << 40)),
        "cut.vstpreset": good[: len(good) - 10],
    }
    for name, data in files3.items():
        pathlib.Path(OUT3, name).write_bytes(data)
    files = {
        "program.fxp": program([0.1, 0.2, 0.3]),
        "program_chunk.fxp": program_chunk(b"\1\2\3\4\5\6\7\10"),
        "bank.fxb": bank([program([0.1, 0.2, 0.3]), program([0.4, 0.5, 0.6])]),
        "bank_chunk.fxb": bank_chunk(b"abcdefgh"),
        "junk_before.fxp": b"abcdefgh" + program([0.5]),
        "count_past_end.fxp": program([0.5], count=0x7FFFFFFF),
        "negative_count.fxp": program([0.5], count=-4),
        "size_past_end.fxb": bank_chunk(b"ab", size=0x7FFFFFF0),
        "size_zero.fxp": program_chunk(b"rest of the file", size=0),
        "other_magic.fxp": header(b"Zzzz", 0, 0) + program([0.25]),
    }
    for name, data in list(files.items())[:4]:
        files["cut_" + name] = data[: len(data) // 2]
    for name, data in files.items():
        pathlib.Path(OUT, name).write_bytes(data)


if __name__ == "__main__":
    main()
