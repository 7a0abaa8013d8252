#!/usr/bin/env python3
"""Writes the corpus of curve streams that the curve streams' fuzz target replays.

Run from the repository root: tests/fuzz/make_envelope_corpus.py
It rebuilds tests/data/corpus/MEnvelopeStream/ (keeping the inputs the fuzzer found, fuzz_*):
good streams of every curve class and version and of both articulators, then the same with
negative, huge and one-too-many point counts, markers past the points, cuts inside every
part, values that are not numbers or infinite, loops of almost no length and knobs at their
extremes.
"""
import os
import pathlib
import struct

OUT = os.path.join("tests", "data", "corpus", "MEnvelopeStream")


def point(offset, value, tension=0.0, kind=0, arp=0, version=3, doubles=False):
    if version >= 2:
        return struct.pack("<ddfBBBB", offset, value, tension, kind, arp, 0, 0)
    head = struct.pack("<d" if doubles else "<f", offset) + struct.pack("<f", value)
    if version == 1:
        return head + struct.pack("<fBBBB", tension, kind, arp, 0, 0)
    return head + struct.pack("<f", tension)


def curve(class_id, points, sync=0, enabled=-1, decay=-1, loop=-1, sustain=-1, part=b"", version=3, count=None):
    body = struct.pack("<iii", class_id, version, len(points) if count is None else count)
    body += b"".join(points)
    body += struct.pack("<B3xiiii", sync, enabled, decay, loop, sustain)
    return body + part


KNOBS = struct.pack("<iiii", 128, 64, 32, 128)
LFO_PART = struct.pack("<iiiiI", 40898, 64, -32, 100, 0x40000000)


def envelope(**kw):
    pts = [point(0, 0), point(0.75, 1, 0.2, 10), point(1.5, 0.5, -0.4, 4, 3), point(0.5, 0.8, 0.5, 6),
           point(0.25, 0, 0.9, 12, 1)]
    args = dict(decay=1, loop=2, sustain=3, part=KNOBS)
    args.update(kw)
    return curve(1, pts, **args)


def lfo(version=3, **kw):
    pts = [point(0.5, 0.5), point(1, 1, 0.3, 7), point(0.25, 0.5, -0.3, 9)]
    part = LFO_PART if version >= 3 else LFO_PART[:16]
    return curve(2, pts, part=part, version=version, **kw)


def rebuild(files):
    """Replaces the corpus by the files given, keeping the inputs the fuzzer found (fuzz_*)."""
    folder = pathlib.Path(OUT)
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.glob("*"):
        if not old.name.startswith("fuzz_"):
            old.unlink()
    for name, data in files.items():
        (folder / (name + ".bin")).write_bytes(data)


def main():
    files = {}
    files["envelope"] = envelope()
    files["envelope_v1"] = curve(1, [point(0, 0, version=1), point(1, 1, 0.5, 3, 2, version=1)], version=1, part=KNOBS)
    files["envelope_v0"] = curve(1, [point(0, 0, version=0), point(1, 1, -0.5, version=0)], version=0, part=KNOBS)
    files["old_doubles_v0"] = curve(6, [point(0, 0, version=0, doubles=True), point(2.5, 1, version=0, doubles=True)],
                                    version=0)
    files["lfo"] = lfo()
    files["lfo_v2"] = lfo(version=2)
    files["lfo_frozen_global"] = lfo(sync=2 | 4 | 8)
    files["map"] = curve(3, [point(0, 0), point(0.25, 0.2, 0.5, 11), point(0.75, 1, 0, 2)])
    files["eq_map"] = curve(7, [point(0, 0.5), point(1000, 0.7)])
    files["no_points"] = curve(1, [], part=KNOBS)
    files["count_negative"] = envelope(count=-1)
    files["count_huge"] = envelope(count=0x7FFFFFFF)
    files["count_one_more"] = envelope(count=6)
    files["version_4"] = envelope(version=4)
    files["version_negative"] = envelope(version=-3)
    files["markers_past_points"] = envelope(decay=9, loop=70000, sustain=-5)
    files["loop_reversed"] = envelope(loop=4, sustain=1)
    nan, inf = float("nan"), float("inf")
    files["not_numbers"] = curve(1, [point(nan, nan, nan), point(inf, -inf, inf, 3), point(-1, 1e30, -1e30, 5)],
                                 sustain=2, loop=0, part=KNOBS)
    files["tiny_loop"] = curve(1, [point(0, 0)] + [point(1e-30, i % 2) for i in range(40)], loop=1, sustain=39,
                               part=KNOBS)
    files["huge_times"] = curve(1, [point(0, 0), point(1e30, 1), point(1e30, 0)], part=KNOBS)
    files["odd_types"] = curve(1, [point(0, 0)] + [point(0.1, i / 20, 1.0 - i / 10, i, 3) for i in range(20)],
                               sustain=19, part=KNOBS)
    files["lfo_extreme_knobs"] = curve(2, [point(0, 1)], part=struct.pack("<iiiiI", -2**31, -2**31, 2**31 - 1,
                                                                          -2**31, 2**32 - 1))
    files["zero_knobs"] = envelope(part=struct.pack("<iiii", 0, 0, 0, 0))
    articulator = struct.pack("<ifff", 3, 0.25, 1.0, 0.5) + envelope() + lfo()
    files["articulator"] = articulator
    ac_env = curve(4, [point(0, 0.5), point(4, 0.5)], sync=1, part=KNOBS)
    ac_lfo = curve(5, [point(0, 1)], sync=1, part=LFO_PART)
    files["ac_articulator"] = struct.pack("<iiB", 1, 64, 1) + ac_env + ac_lfo
    files["ac_articulator_head_only"] = struct.pack("<iiB", 1, 64, 1)
    files["empty"] = b""
    # Cuts inside every part of a good stream.
    good = files["envelope"]
    for cut in sorted({3, 4, 8, 11, 12, 30, 36, 60, len(good) - 37, len(good) - 17, len(good) - 1}):
        files["envelope_cut_%03d" % cut] = good[:cut]
    for cut in (5, 9, 20, 100, len(files["ac_articulator"]) - 5):
        files["ac_articulator_cut_%03d" % cut] = files["ac_articulator"][:cut]
    rebuild(files)


if __name__ == "__main__":
    main()
