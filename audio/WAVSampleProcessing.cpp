// Sample processing: gain, normalisation, DC removal, gain curves and channel matrices, noise,
// declicking, fades and crossfades. Each operation brings mapped frames into memory, works on
// 32-bit float frames and drops the peak levels and the cached view afterwards.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "audio/DSP_Smoothing.h"
#include "audio/MixRoutines.h"
#include "audio/SampleProcs.h"
#include "audio/WAVSample.h"
#include "audio/mt19937.h"

namespace kw {

namespace {

// The frames as 32-bit float with the channel count kept; null when there are none.
float* FloatData(TWAVSample& s) {
  if (s.IsEmpty()) return nullptr;
  // A conversion reads mapped frames straight from the file: no copy of them first.
  if (s.SampleType != kSampleFloat32) s.ConvertFormat(s.Channels, kSampleFloat32, false, false);
  if (!s.LoadMappedData()) return nullptr;
  return reinterpret_cast<float*>(s.Data);
}

float* FrameAt(TWAVSample& s, int32_t frame) { return reinterpret_cast<float*>(s.GetFramePtr(frame)); }

// Noise from the program's generator: uniform in -amount..amount, or gaussian (Box-Muller)
// with standard deviation amount.
class TNoise {
 public:
  TNoise(int32_t seed, bool gaussian, float amount) : Random(uint32_t(seed)), Gaussian(gaussian), Amount(amount) {
    if (seed == INT32_MAX) Random.Randomize();
  }
  float Next() {
    if (!Gaussian) return float((Uniform() * 2 - 1) * Amount);
    if (HaveSpare) {
      HaveSpare = false;
      return float(Spare * Amount);
    }
    const double radius = std::sqrt(-2 * std::log(1 - Uniform()));  // 1 - u lies in (0, 1]
    const double angle = 2 * std::numbers::pi * Uniform();
    Spare = radius * std::sin(angle);
    HaveSpare = true;
    return float(radius * std::cos(angle) * Amount);
  }

 private:
  double Uniform() { return Random.Next() * (1.0 / 4294967296.0); }  // 0 <= u < 1
  Tmt19937 Random;
  bool Gaussian;
  double Amount;
  double Spare = 0;
  bool HaveSpare = false;
};

}  // namespace

float TWAVSample::Normalize(int32_t first, int32_t last, bool useRMS, bool onlyIfLouder, float target) {
  if (IsEmpty()) return 0;
  const float level = useRMS ? GetRMS(first, last) : GetPeak(first, last);
  if (level > 0 && (!onlyIfLouder || level > target)) Amplify(first, last, target / level);
  return level;
}

void TWAVSample::RemoveDC(int32_t first, int32_t last) {
  if (first < 0 || first > last || last > Length - 1) return;
  float* data = FloatData(*this);
  if (!data) return;
  const int channels = Channels;
  for (int c = 0; c < channels; ++c) {
    double sum = 0;
    for (int32_t f = first; f <= last; ++f) sum += data[size_t(f) * channels + c];
    const float mean = float(sum / (double(last) - first + 1));
    for (int32_t f = first; f <= last; ++f) data[size_t(f) * channels + c] -= mean;
  }
  InvalidateCache();
}

void TWAVSample::ApplyGainCurve(int32_t first, int32_t last, const float* gains) {
  float* data = FloatData(*this);
  if (!data || !gains) return;
  const int32_t origin = first;
  if (!ClipRange(first, last)) return;
  const int channels = Channels;
  for (int32_t f = first; f <= last; ++f)
    for (int c = 0; c < channels; ++c) data[size_t(f) * channels + c] *= gains[f - origin];
  InvalidateCache();
}

namespace {

// The channel matrix over the frames of one block that lie in first..last (float frames).
struct TMatrixBlocks {
  int32_t First, Last;
  int Channels;
  float Gain;  // the mono gain; with GainOnly every channel's
  TStereoMatrix Matrix;
  bool GainOnly = false;

  static void Apply(void* context, uint8_t* frames, int32_t first, int32_t count) {
    const auto& b = *static_cast<const TMatrixBlocks*>(context);
    const int32_t from = std::max(first, b.First), to = std::min(first + count - 1, b.Last);
    if (from > to) return;
    float* p = reinterpret_cast<float*>(frames) + size_t(from - first) * b.Channels;
    if (b.Channels == 1 || b.GainOnly) {
      for (size_t i = 0, n = size_t(to - from + 1) * b.Channels; i < n; ++i) p[i] *= b.Gain;
    } else {
      MixRoutines.MatrixCopy(p, p, to - from + 1, b.Matrix);
    }
  }
};

}  // namespace

void TWAVSample::ApplyMatrix(int32_t first, int32_t last, const float coefficients[8]) {
  if (IsEmpty()) return;
  const float* k = coefficients;
  const bool plainGain = k[0] == k[1] && std::all_of(k + 2, k + 8, [](float v) { return v == 0; });
  const uint8_t channels = plainGain ? Channels : 2;
  // An empty range still takes the format below; the blocks then leave every frame as it was.
  (void)ClipRange(first, last);
  TMatrixBlocks blocks{first, last, channels, k[0], {k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7]}};
  if (Channels == channels && SampleType == kSampleFloat32) {
    if (!LoadMappedData() || !Data) return;
    TMatrixBlocks::Apply(&blocks, Data, 0, Length);
  } else {
    // The matrix runs on each block as it is converted, while the block is in the cache.
    ConvertFormat(channels, kSampleFloat32, false, false, &TMatrixBlocks::Apply, &blocks);
  }
  InvalidateCache();
}

void TWAVSample::Amplify(int32_t first, int32_t last, float gain) {
  if (IsEmpty()) return;
  // An empty range still makes the frames float; the blocks then scale nothing.
  (void)ClipRange(first, last);
  TMatrixBlocks blocks{first, last, Channels, gain, {}, true};
  if (SampleType == kSampleFloat32) {
    if (!LoadMappedData() || !Data) return;
    TMatrixBlocks::Apply(&blocks, Data, 0, Length);
  } else {
    // The gain runs on each block as it is converted, while the block is in the cache.
    ConvertFormat(Channels, kSampleFloat32, false, false, &TMatrixBlocks::Apply, &blocks);
  }
  InvalidateCache();
}

void TWAVSample::FillNoise(int32_t first, int32_t last, int32_t seed, bool gaussian, float amount) {
  float* data = FloatData(*this);
  if (!data || !ClipRange(first, last)) return;
  TNoise noise(seed, gaussian, amount);
  const int channels = Channels;
  // Channel after channel, as one buffer per channel would be filled.
  for (int c = 0; c < channels; ++c)
    for (int32_t f = first; f <= last; ++f) data[size_t(f) * channels + c] = noise.Next();
  InvalidateCache();
}

void TWAVSample::Declick(int32_t first, int32_t last, float amount, bool fromEnd) {
  if (IsEmpty() || first >= last) return;
  float* data = FloatData(*this);
  if (!data || !ClipRange(first, last)) return;
  DeclickBuffer(FrameAt(*this, fromEnd ? last : first), last - first + 1, Channels, SampleRate, fromEnd, amount);
  InvalidateCache();
}

void TWAVSample::Fade(int32_t first, int32_t last, float tension, int32_t curve, float endLevel, float startLevel) {
  FadeWith(nullptr, 0, tension, curve, endLevel, startLevel, last, first);
}

void TWAVSample::FadeWith(TWAVSample* source, int32_t sourceOffset, float tension, int32_t curve, float endLevel,
                          float startLevel, int32_t last, int32_t first) {
  if (IsEmpty() || !LoadMappedData() || last < first) return;
  if (source == this) source = nullptr;
  if (source && !source->LoadMappedData()) source = nullptr;
  ConvertFormat(std::max(Channels, source ? source->Channels : uint8_t(0)), kSampleFloat32, false, false);
  float* data = reinterpret_cast<float*>(Data);
  if (!data) return;
  const int32_t offset = sourceOffset - first;
  int32_t kind = curve & 0xFF;
  if ((curve & 0x100) && SamplesToMs(double(last) - first + 1) <= 50) kind = 4;
  const double step = 1.0 / (double(last) - first + 2);
  TSmootherCoefs coefs;
  TSmootherState smoother;
  double t = tension;
  bool logarithmic = false;
  const bool falling = endLevel < startLevel;
  if (kind == 0 || kind == 1) {
    SetupSmoother(coefs, kind, double(last) - first, tension);
    ResetSmoother(smoother, 0);
  } else if (kind == 3) {
    if (t == 0) t = 10;
    logarithmic = t < 0;
    t = std::fabs(t);
  }
  const int channels = Channels;
  const int sourceChannels = source ? source->Channels : 0;
  for (int32_t i = std::max(first, 0); i <= std::min(last, Length - 1); ++i) {
    const double w = step * (double(i) - first + 1);
    double v = w;
    if (kind == 0 || kind == 1) {
      v = w + SmoothValue(coefs, smoother, 1.0) * (1 - w);
    } else if (kind == 3) {
      const double x = falling ? 1 - w : w;
      v = logarithmic ? std::log(x * t + 1) / std::log(t + 1) : (std::exp(std::log(t + 1) * x) - 1) / t;
      if (falling) v = 1 - v;
    } else if (kind == 4) {
      v = (std::cos((1 - w) * std::numbers::pi) + 1) * 0.5;
    }
    const float g = float(v * (double(endLevel) - startLevel) + startLevel);
    float* frame = data + size_t(i) * channels;
    // Source frames outside the source read as silence.
    const int64_t j = int64_t(i) + offset;
    const bool inSource = source && j >= 0 && j < source->Length;
    for (int c = 0; c < channels; ++c) {
      frame[c] *= g;
      if (inSource) frame[c] += (1 - g) * source->GetValue(int32_t(j), std::min(c, sourceChannels - 1));
    }
  }
  InvalidateCache();
}

}  // namespace kw
