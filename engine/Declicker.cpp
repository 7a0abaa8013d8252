/*
 * Softens both ends of a sample voice with curves computed beforehand. BuildDeclickers turns a
 * fixed table of modes, lengths and tensions into per-frame tables for the renderer's rate, and
 * ApplyDeclick walks a voice along them block by block on interleaved stereo. Voices share the
 * tables and only read them; positions, held frames and filter memories live in each
 * TDeclickState. InitDeclickState comes before a voice's first ApplyDeclick, and positions count
 * frames at the rate the tables were built for.
 */
#include "engine/Declicker.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/AudioRenderer.h"

namespace kw {

TDeclicker Declickers[kDeclickModes];

namespace {

// Bends a 0..1 curve value by a tension: negative and positive tensions mirror each other.
double Bend(double c, double t) {
  // Both formulas below divide by the tension, so 0 needs its own straight curve. For c = 0.5, a
  // tension of 5 gives about 0.71 and -5 about 0.29.
  if (t == 0) return c;
  const double a = std::fabs(t);
  if (t < 0) return (std::pow(1 + a, c) - 1) / a;
  return 1 - (std::pow(1 + a, 1 - c) - 1) / a;
}

void BuildSide(TDeclickSide& side, int32_t index, int32_t mode, double tension, double ms, double rate) {
  side = TDeclickSide();
  side.Mode = static_cast<uint8_t>(mode);
  if (mode == 0) return;
  // At least one frame, so a side that is on never has an empty table. 10 ms at 44100 Hz gives
  // 441.
  const int32_t length = std::max<int32_t>(1, static_cast<int32_t>(std::lround(ms * 0.001 * rate)));
  side.Length = length;
  side.A.assign(static_cast<size_t>(length), 0.0f);
  if (mode == 1) {
    side.B.assign(static_cast<size_t>(length), 0.0f);
    // A high-pass whose cutoff rises from about 1 Hz to 22050 Hz, then a fade over the
    // last millisecond.
    const double k = std::log(22050.0) / length;
    // Capped at the length, so a sweep shorter than a millisecond is all fade.
    const int32_t t = std::min<int32_t>(length, static_cast<int32_t>(std::lround(rate * 0.001)));
    for (int32_t i = 1; i <= length; ++i) {
      // At 44100 Hz the coefficient ends at about 1: the filter memory then equals the input and
      // nothing is left of it. Lower rates would pass 1, hence the limit.
      side.B[i - 1] = static_cast<float>(std::min(1.0, std::exp(i * k) * 2 / rate));
      side.A[i - 1] = i <= length - t ? 1.0f
                                      : static_cast<float>((std::cos((i - (length - t)) * std::numbers::pi / (t + 1)) + 1) * 0.5);
    }
    return;
  }
  for (int32_t h = 1; h <= length; ++h) {
    // Dividing by length + 1 leaves out the end points 1 and 0. Untensioned, a length of 3 gives
    // about 0.85, 0.5 and 0.15; a fade-in stores them in reverse.
    const double c = Bend((std::cos(h * std::numbers::pi / (length + 1)) + 1) * 0.5, tension);
    // Falling for the end and for offset removal; rising for a fade-in.
    const bool rising = index == 0 && mode == 3;
    side.A[rising ? length - h : h - 1] = static_cast<float>(c);
  }
}

}  // namespace

void TDeclicker::Build(int32_t mode0, int32_t mode1, double ms0, double tension0, double ms1, double tension1,
                       const TAudioRenderer& renderer) {
  FreeTables();
  // Side 0 of ApplyDeclick acts on modes 2 and 3 only; a sweep there would change nothing.
  if (mode0 == 1) mode0 = 2;
  BuildSide(Sides[0], 0, mode0, tension0, ms0, renderer.SampleRate);
  BuildSide(Sides[1], 1, mode1, tension1, ms1, renderer.SampleRate);
}

void TDeclicker::FreeTables() {
  for (TDeclickSide& s : Sides) s = TDeclickSide();
}

void InitDeclickState(const TDeclicker& d, TDeclickState& s, bool withAttack) {
  s = TDeclickState();
  // The finished value exceeds any table length, so side 0 is passed over. Pos1 keeps its default
  // of -1, which holds side 1 back.
  s.Pos0 = d.Sides[0].Mode != 0 && withAttack ? 0 : kDeclickFinished;
}

int32_t ApplyDeclick(const TDeclicker& d, TDeclickState& s, float* buffer, int32_t frames) {
  const TDeclickSide& s0 = d.Sides[0];
  if (s.Pos0 < s0.Length) {
    const int32_t n = std::min(frames, s0.Length - s.Pos0);
    const float* table = s0.A.data() + s.Pos0;
    if (s0.Mode == 2) {
      if (s.Pos0 == 0) {
        // Adding the negated first frame starts the voice near zero, and the correction fades with
        // the table. A first sample of 0.8 with a gain of 0.99 becomes 0.008. Later blocks reuse
        // the held frame.
        s.Held[0] = -buffer[0];
        s.Held[1] = -buffer[1];
      }
      for (int32_t i = 0; i < n; ++i) {
        buffer[2 * i] += s.Held[0] * table[i];
        buffer[2 * i + 1] += s.Held[1] * table[i];
      }
    } else if (s0.Mode == 3) {
      for (int32_t i = 0; i < n; ++i) {
        buffer[2 * i] *= table[i];
        buffer[2 * i + 1] *= table[i];
      }
    }
    s.Pos0 += n;
  }
  const TDeclickSide& s1 = d.Sides[1];
  if (s.Pos1 < 0) return frames;
  // The frames before the end begins pass untouched.
  int32_t skip = std::min(s.Before1, frames);
  // What is left carries over: with Before1 at 100 and blocks of 64, the end begins at frame 36 of
  // the second block.
  s.Before1 -= skip;
  if (skip >= frames) return frames;
  float* p = buffer + 2 * skip;
  const int32_t left = frames - skip;
  if (s1.Length <= 0) {
    std::fill(p, p + 2 * left, 0.0f);
    return frames;
  }
  switch (s1.Mode) {
    case 1:
      for (int32_t i = 0; i < left; ++i) {
        // Past the table the last entry repeats, while the other modes write silence there.
        const int32_t k = std::min(s1.Length - 1, s.Pos1);
        ++s.Pos1;
        for (int c = 0; c < 2; ++c) {
          float& x = p[2 * i + c];
          // The memory is a low-pass of the input; subtracting it leaves the highs, fewer as the
          // coefficient grows.
          s.Mem[c] += (x - s.Mem[c]) * s1.B[k];
          x = (x - s.Mem[c]) * s1.A[k];
        }
      }
      break;
    case 2: {
      // The frame must be taken before the fill below wipes it.
      if (s.Pos1 == 0) {
        s.Held[0] = p[0];
        s.Held[1] = p[1];
      }
      std::fill(p, p + 2 * left, 0.0f);
      // Pos1 runs on past Length, so the count is held at 0 and the table pointer at its end.
      const int32_t n = std::max(0, std::min(left, s1.Length - s.Pos1));
      const float* table = s1.A.data() + std::min(s.Pos1, s1.Length);
      for (int32_t i = 0; i < n; ++i) {
        p[2 * i] = s.Held[0] * table[i];
        p[2 * i + 1] = s.Held[1] * table[i];
      }
      s.Pos1 += left;
      break;
    }
    default: {
      const int32_t n = std::max(0, std::min(left, s1.Length - s.Pos1));
      const float* table = s1.A.data() + std::min(s.Pos1, s1.Length);
      for (int32_t i = 0; i < n; ++i) {
        p[2 * i] *= table[i];
        p[2 * i + 1] *= table[i];
      }
      std::fill(p + 2 * n, p + 2 * left, 0.0f);
      s.Pos1 += left;
      break;
    }
  }
  return frames;
}

void SkipDeclick(const TDeclicker& d, TDeclickState& s, int32_t frames) {
  // A finished side 0 stays finished, since its marker is above any length.
  if (s.Pos0 < d.Sides[0].Length) s.Pos0 = std::min(d.Sides[0].Length, s.Pos0 + frames);
}

bool DeclickDone(const TDeclicker& d, const TDeclickState& s) { return s.Pos1 >= d.Sides[1].Length && s.Pos1 >= 0; }

float GetDeclickCurve(const TDeclicker& d, int32_t side, double x) {
  if (side < 0 || side > 1) return -1;
  const TDeclickSide& s = d.Sides[side];
  if (s.Mode != 3 || s.Length <= 0) return -1;
  // Nearest entry, kept inside the table: x = 0.5 with 441 entries reads index 220.
  const int32_t i = std::min(s.Length - 1, static_cast<int32_t>(std::lround((s.Length - 1) * x)));
  return s.A[static_cast<size_t>(std::max(0, i))];
}

void BuildDeclickers(const TAudioRenderer& r) {
  // Side 0 then side 1: mode, length in ms, tension.
  static const double kTable[kDeclickModes][6] = {
      {0, 0, 0, 3, 10, 0},   {2, 4, 0, 1, 10, 0},     {2, 4, 0, 3, 20, 0},
      {3, 20, 0, 3, 20, 0},  {3, 100, 0, 3, 100, 0}, {3, 200, 5, 3, 200, 5},
  };
  for (int i = 0; i < kDeclickModes; ++i) {
    const double* t = kTable[i];
    // The table groups values by side while Build takes both modes first, hence the index order.
    Declickers[i].Build(static_cast<int32_t>(t[0]), static_cast<int32_t>(t[3]), t[1], t[2], t[4], t[5], r);
  }
}

void FreeDeclickers() {
  for (TDeclicker& d : Declickers) d.FreeTables();
}

}  // namespace kw
