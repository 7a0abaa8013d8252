#!/usr/bin/python3
"""Writes the audio editor's default reverb impulse: 1.5 s of stereo noise at 44.1 kHz that
decays by 60 dB, 16-bit, from a fixed seed so that every build writes the same file.

Usage: make-reverb-impulse.py OUTPUT.wav
"""
import math
import os
import random
import struct
import sys
import wave

RATE = 44100
SECONDS = 1.5
DECAY_DB = 60.0


def main():
    out = sys.argv[1]
    os.makedirs(os.path.dirname(out), exist_ok=True)
    rng = random.Random(20260101)
    frames = int(RATE * SECONDS)
    k = DECAY_DB / 20.0 * math.log(10) / frames
    data = bytearray()
    for i in range(frames):
        g = 0.5 * math.exp(-k * i)
        for _ in range(2):
            v = max(-1.0, min(1.0, rng.gauss(0.0, 0.35) * g))
            data += struct.pack('<h', int(round(v * 32767)))
    tmp = out + '.tmp'
    with wave.open(tmp, 'wb') as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(data))
    os.replace(tmp, out)


if __name__ == '__main__':
    main()
