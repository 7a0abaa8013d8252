"""Synthesizes the drum kit of the program's templates as 16-bit mono WAV files at 44100 Hz:

    make-drumkit.py OUTPUT_FOLDER

Kick.wav     a sine that falls from 150 Hz to 48 Hz, with a short click on top
Snare.wav    a 185 Hz body under a burst of band-passed noise
Clap.wav     three quick bursts of noise and a tail that dies within 150 ms
Hat.wav      a closed hi-hat: high-passed metallic noise of 50 ms
Open hat.wav the same noise ringing for 300 ms

Pure Python (wave, math, random with a fixed seed, so every build makes the same bytes); the
envelopes and the file writer are the metronome's (artwork/metronome/make-metronome.py).
"""
import math
import os
import random
import runpy
import sys
import types

# The metronome script's routines, read from its file (its name is no module name).
metronome = types.SimpleNamespace(**runpy.run_path(
    os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "metronome", "make-metronome.py")))

RATE = metronome.RATE
seconds = metronome.seconds
envelope = metronome.envelope


def kick():
    out, phase = [], 0.0
    for i in range(seconds(0.45)):
        t = i / RATE
        freq = 48.0 + 102.0 * math.exp(-t / 0.035)
        phase += 2 * math.pi * freq / RATE
        click = math.exp(-t / 0.002) * 0.3
        out.append((math.sin(phase) + click) * envelope(i, 0.001, 0.16))
    return out


def noise_hit(seed, length, amount, shape):
    """White noise (fixed seed) through a one-pole high-pass (amount close to 1 keeps only the
    hiss), shaped sample by sample: shape(i, t, x) gives the output for noise x at time t."""
    rng = random.Random(seed)
    out, prev_in, prev_out = [], 0.0, 0.0
    for i in range(seconds(length)):
        x = rng.uniform(-1.0, 1.0)
        y = amount * (prev_out + x - prev_in)
        prev_in, prev_out = x, y
        out.append(shape(i, i / RATE, y))
    return out


def snare():
    def shape(i, t, x):
        body = math.sin(2 * math.pi * 185 * t) * envelope(i, 0.0005, 0.05)
        return 0.7 * body + x * envelope(i, 0.0005, 0.07)
    return noise_hit(2, 0.25, 0.7, shape)


def clap():
    def shape(i, t, x):
        # Three hands a few milliseconds apart, then the room.
        bursts = sum(math.exp(-(t - start) / 0.004) for start in (0.0, 0.011, 0.023) if t >= start)
        tail = math.exp(-(t - 0.023) / 0.05) if t >= 0.023 else 0.0
        return x * (0.6 * bursts + 0.8 * tail)
    return noise_hit(3, 0.3, 0.8, shape)


def hat(length, decay, seed):
    def shape(i, t, x):
        # A few square partials at odd ratios give the metal.
        metal = sum(1.0 if math.sin(2 * math.pi * f * t) >= 0 else -1.0 for f in (3140.0, 4570.0, 6230.0)) / 3
        return (0.7 * x + 0.3 * metal) * envelope(i, 0.0003, decay)
    return noise_hit(seed, length, 0.95, shape)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, make in (("Kick.wav", kick), ("Snare.wav", snare), ("Clap.wav", clap),
                       ("Hat.wav", lambda: hat(0.05, 0.012, 4)), ("Open hat.wav", lambda: hat(0.3, 0.09, 5))):
        metronome.write(os.path.join(folder, name), make())


if __name__ == "__main__":
    main()
