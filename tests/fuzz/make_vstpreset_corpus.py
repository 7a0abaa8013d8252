#!/usr/bin/env python3
"""Writes the corpus of VST 2 program and bank files that their fuzz target replays.

Run from the repository root: tests/fuzz/make_vstpreset_corpus.py
It rebuilds tests/data/corpus/VstPresetChunks/ (keeping the inputs the fuzzer found, fuzz_*):
a program of values, a program chunk, a bank of values and a bank chunk, then the same with
bytes before the first chunk, counts and sizes past the end, a chunk size of 0 and cuts.
"""
import os
import pathlib
import struct

OUT = os.path.join("tests", "data", "corpus", "VstPresetChunks")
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


def main():
    pathlib.Path(OUT).mkdir(parents=True, exist_ok=True)
    for f in pathlib.Path(OUT).iterdir():
        if not f.name.startswith("fuzz_"):
            f.unlink()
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
