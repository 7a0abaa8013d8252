"""Synthesizes the four metronome clicks as 16-bit mono WAV files at 44100 Hz:

    make-metronome.py OUTPUT_FOLDER

Metronome.wav   a hi-hat: a burst of high-passed noise that dies within 60 ms
Metronome2.wav  a tick: a short, bright wooden click
Metronome3.wav  a beep: 1 kHz for 60 ms with soft edges
Metronome4.wav  a cowbell: two detuned square-ish tones that ring for 200 ms

Pure Python (wave, math, random with a fixed seed, so every build makes the same bytes).
"""
import math
import os
import random
import struct
import sys
import wave

RATE = 44100
PEAK = 0.9  # of full scale


def seconds(n):
    return int(round(n * RATE))


def envelope(i, attack, decay):
    """A short linear attack, then an exponential decay (time constant in seconds)."""
    t = i / RATE
    a = min(1.0, t / attack) if attack > 0 else 1.0
    return a * math.exp(-t / decay)


def hihat():
    rng = random.Random(1)
    out, prev_in, prev_out = [], 0.0, 0.0
    for i in range(seconds(0.08)):
        x = rng.uniform(-1.0, 1.0)
        # A one-pole high-pass keeps the hiss and drops the rumble.
        y = 0.85 * (prev_out + x - prev_in)
        prev_in, prev_out = x, y
        out.append(y * envelope(i, 0.0005, 0.012))
    return out


def tick():
    out = []
    for i in range(seconds(0.03)):
        t = i / RATE
        body = math.sin(2 * math.pi * 2500 * t) + 0.5 * math.sin(2 * math.pi * 4100 * t)
        out.append(body * envelope(i, 0.0002, 0.004))
    return out


def beep():
    n = seconds(0.06)
    edge = seconds(0.004)
    out = []
    for i in range(n):
        gain = min(1.0, i / edge, (n - 1 - i) / edge)
        out.append(math.sin(2 * math.pi * 1000 * i / RATE) * gain)
    return out


def cowbell():
    out = []
    for i in range(seconds(0.2)):
        t = i / RATE
        tone = 0.0
        for freq in (562.0, 845.0):
            # A few odd harmonics make each tone hollow and metallic.
            tone += sum(math.sin(2 * math.pi * freq * k * t) / k for k in (1, 3, 5))
        out.append(tone * envelope(i, 0.0005, 0.045))
    return out


def write(path, samples):
    top = max(abs(s) for s in samples) or 1.0
    frames = b"".join(struct.pack("<h", int(round(s / top * PEAK * 32767))) for s in samples)
    tmp = path + ".tmp"
    with wave.open(tmp, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)
    os.replace(tmp, path)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, make in (("Metronome.wav", hihat), ("Metronome2.wav", tick), ("Metronome3.wav", beep),
                       ("Metronome4.wav", cowbell)):
        write(os.path.join(folder, name), make())


if __name__ == "__main__":
    main()
