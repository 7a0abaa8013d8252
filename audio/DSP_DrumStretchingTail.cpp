// The new tail of a growing drum slice: the slice's envelope and decay, the fill, the blur
// and the gain curve that makes the new material follow the slice's own decay.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/DSP_DrumStretchingTail.h"
#include "audio/DSP_Stretching.h"
#include "audio/SampleProcs.h"
#include "core/AllTools.h"

namespace kw {

namespace {

constexpr float kEnvelopeFloor = 1.0f / 1048576;  // 2^-20

int32_t Round(double x) { return RoundClampInt32(x); }

// A sample of the format with the rates of `rates`.
void MakeLike(TWAVSample& s, TWAVSample& rates, uint8_t channels, int32_t frames, bool zero) {
  s.SetFormatInfo(channels, kSampleFloat32);
  s.CopyFrom(rates, kCopyRate);
  s.SetLength(frames, zero);
}

// values[from..to] raised to the floor.
void RaiseToFloor(float* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i) values[i] = std::max(values[i], kEnvelopeFloor);
}

// Hann-windows the frames of a sample (its whole length).
void ApplyHann(TWAVSample& s, int32_t frames) {
  std::vector<float> window(size_t(std::max(frames, 1)));
  MakeWindow(window.data(), frames, wkHann, 0);
  s.ApplyGainCurve(0, frames - 1, window.data());
}

// The caption of a stretch step, shown where the thread reports progress.
void StretchCaption() {
  if (ThreadProgress.OnProgress) ThreadProgress.Caption = "Stretching...";
}

}  // namespace

TDrumStretcher::TTail::TTail(TWAVSample& sample, int32_t first, int32_t n, int32_t t)
    : Source(sample), First(first), N(n), T(t) {
  MakeLike(EnvSample, sample, 1, t, false);
  MakeLike(Work, sample, sample.Channels, t, true);
  const int32_t copy = std::min(n, t);
  std::memcpy(Work.Data, sample.GetFramePtr(first), size_t(copy) << Work.FrameShift);
}

void TDrumStretcher::MeasureEnvelope(TTail& t) {
  const int32_t n = t.N, window = Lookahead.WindowLength;
  float* env = t.Env();
  // Running peak; shifted so that frame i holds the peak of the window after it.
  Lookahead.Reset();
  if (t.Source.Channels == 2)
    Lookahead.ProcessStereo(t.SliceFrames(), env, n);
  else
    Lookahead.ProcessMono(t.SliceFrames(), env, n);
  if (n - window > 0) {
    std::memmove(env, env + window, size_t(n - window) * sizeof(float));
    t.B = n - window - 1;
  }
  SetupRiseFall(t.Smoother, t.Source.MsToSamples(2), t.Source.MsToSamples(20));
  t.Smoother.Level = env[0];
  t.Smoother.LevelR = 0;
  SmoothRiseFallBlock(t.Smoother, env, n);
  // The attack ends where the envelope last stands at the given fraction of its peak.
  const int32_t d = std::min(Round(n * 2.0 / 3), t.B);
  const float p = *std::max_element(env, env + d + 1) * TransientFactor;
  t.E = d;
  while (t.E > 0 && env[t.E] < p) --t.E;
  RaiseToFloor(env, n);
  // The decay slope over the 100 ms that end 20 ms before the slice's end, in dB per frame.
  const int32_t w = std::min(Round(t.Source.MsToSamples(220)), n - 1) / 11;
  t.J = std::min(n - 1 - w, t.B);
  const int32_t first = std::min(n - 1 - 6 * w, t.J);
  float sum = 0, previous = 20 * std::log10(env[first]);
  for (int32_t i = first + 1; i <= t.J; ++i) {
    const float level = 20 * std::log10(env[i]);
    sum += previous - level;
    previous = level;
  }
  float slope = sum / float(std::max(t.J - first, 1)) * TailSlope;
  if (!(slope > 0)) slope = 0;
  // The target envelope: the slice's own up to J, then a straight decay in decibels.
  float level = 20 * std::log10(env[t.J]);
  const float toLn = float(std::log(10.0) / 20);
  for (int32_t i = t.J + 1; i < t.T; ++i) {
    level -= slope;
    env[i] = std::exp(level * toLn);
  }
  if (EnvelopeMode > 0) t.Work.Fade(0, t.E, 10, 3, 1, 0);
}

void TDrumStretcher::FillTail(TTail& t) {
  const int32_t n = t.N;
  TWAVSample& work = t.Work;
  if (FillMode == dfNone) {
    work.Declick(0, n - 1, 1, true);
  } else if (FillMode == dfEchoGrains) {
    // Half-overlapping grains of the slice's later part, alternately backward and forward.
    const TEchoGrains layout = EchoGrainLayout(n);
    TWAVSample grain;
    grain.SetFormatInfo(work.Channels, work.SampleType);
    grain.CopyFrom(work, kCopyRate);
    int32_t first = 0, last = layout.GrainLength - 1;
    grain.PasteFrom(work, layout.GrainFirst, false, 0, first, last);
    ApplyHann(grain, grain.Length);
    work.Silence(0, n - 1);
    for (int32_t q = layout.FirstPosition; q < t.T; q += layout.Hop) {
      grain.Reverse(0, grain.Length - 1);
      int32_t from = std::max(q, 0), to = std::min(t.T - 1, q + grain.Length - 1);
      if (to >= from) work.PasteFrom(grain, from - q, false, 2, from, to);
    }
    if (EnvelopeMode == deNone) work.Declick(0, t.T - 1, 1, false);
    if (Blur) work.Fade(0, t.E, 10, 3, 1, 0);
  } else if (FillMode == dfStretch || FillMode == dfPogo) {
    work.Declick(0, n - 1, 1, true);
    const int32_t block = FillMode == dfPogo ? std::clamp(Round(work.MsToSamples(1)), 1, 256) : 256;
    TTimeStretcher stretcher;
    // Without the library the slice's head is followed by silence.
    if (stretcher.Init(block, work.Channels, work.SampleRate, 1) != 0) return;
    TWAVSample copy;
    copy.CopyFrom(work, kCopyEverything);
    TWAVSample envelope;
    if (FillMode == dfPogo) {
      // The source advances fastest at the start and ever slower towards the end.
      envelope.SetFormatInfo(2, kSampleFloat32);
      envelope.SetLength(Round(double(t.T) / block + 0.49999999999999994), false);
      double d = n - work.MsToSamples(40);
      if (!(d > 1)) d = 1;
      double previous = 0;
      for (int32_t j = 0; j < envelope.Length; ++j) {
        const double x = double(j + 1) * block / t.T;
        const float y = float(2 * x);
        const float u = float(std::log(double(y) + 1) / std::log(3.0));
        const double pos = u * d / block;
        const double inc = std::clamp(pos - previous, 0.01, 10.0);
        previous = pos;
        envelope.SetValue(j, 0, float(1 / inc));
        envelope.SetValue(j, 1, 1.0f);
      }
      stretcher.FactorEnvelope = &envelope;
    }
    StretchCaption();
    stretcher.Stretch(copy.Data, t.WorkFrames(), n, t.T, 1.0, work.Channels, kSampleFloat32);
  }
}

void TDrumStretcher::BlurTail(TTail& t) {
  if (!Blur) return;
  const int32_t r = std::min(std::max(t.T, 1), Round(t.Work.MsToSamples(5000)));
  ApplyHann(t.Work, t.T);
  Filter.SetTarget(&t.Work);
  Filter.SetNoiseImpulse(r, NoiseSeed);
  Filter.WetLevel = 1;
  Filter.DryLevel = 0;
  Filter.ClearBefore = Filter.ClearAfter = true;
  Filter.Mode = 0;
  int32_t first = 0, last = t.T - 1;
  Filter.Process(first, last);
  Filter.Mix(first, last);
  Filter.SetTarget(nullptr);
}

void TDrumStretcher::ShapeTail(TTail& t) {
  const int32_t T = t.T;
  TWAVSample& work = t.Work;
  // The new material's own envelope.
  TWAVSample actual;
  MakeLike(actual, work, 1, T, false);
  auto* act = reinterpret_cast<float*>(actual.Data);
  Lookahead.Reset();
  Lookahead.SetLength(Round(actual.MsToSamples(LookaheadMs)));
  const int32_t window = Lookahead.WindowLength;
  if (work.Channels == 2)
    Lookahead.ProcessStereo(t.WorkFrames(), act, T);
  else
    Lookahead.ProcessMono(t.WorkFrames(), act, T);
  if (T - window > 0) {
    std::memmove(act, act + window, size_t(T - window) * sizeof(float));
    std::fill(act + (T - window), act + T, act[T - window - 1]);
  }
  t.Smoother.Level = act[0];
  t.Smoother.LevelR = 0;
  SmoothRiseFallBlock(t.Smoother, act, T);
  RaiseToFloor(act, T);
  // The gain that turns the material's envelope into the target one.
  const float* env = t.Env();
  for (int32_t i = 0; i < T; ++i) act[i] = std::min(env[i] / act[i], 4.0f);
  if (TailStretch > 1) {
    TWAVSample gains;
    gains.CopyFrom(actual, kCopyEverything);
    EnvelopeResampler.SetSample(&gains, false);
    EnvelopeResampler.Position = std::clamp(double(t.E), double(EnvelopeResampler.StartFrame),
                                            double(EnvelopeResampler.EndFrame));
    EnvelopeResampler.SetSpeed(1 / TailStretch);
    EnvelopeResampler.Read(act + t.E, T - t.E, false);
    EnvelopeResampler.SetSample(nullptr, false);
  }
  SetupRiseFall(t.Smoother, work.MsToSamples(10), work.MsToSamples(10));
  t.Smoother.Level = act[t.E];
  t.Smoother.LevelR = 0;
  SmoothRiseFallBlock(t.Smoother, act + t.E, T - t.E);
  SetupRiseFall(t.Smoother, work.MsToSamples(TailSmoothing), work.MsToSamples(TailSmoothing));
  for (int pass = 0; pass < 3; ++pass) {
    t.Smoother.Level = act[t.J];
    t.Smoother.LevelR = 0;
    SmoothRiseFallBlock(t.Smoother, act + t.J, T - t.J);
  }
  if (EnvelopeMode > 0) {
    if (EnvelopeMode == deAppend) t.E = std::max(t.E, t.J - Round(work.MsToSamples(20)));
    if (t.E > 0) std::fill(act, act + t.E, 0.0f);
    actual.Fade(t.E, t.J, 0, 4, 1, 0);
  }
  work.ApplyGainCurve(0, T - 1, act);
  // The slice's own attack, faded out into the new material (or nothing of it in mode 0).
  TWAVSample& sample = t.Source;
  if (EnvelopeMode > 0)
    sample.Fade(t.First + t.E, t.First + t.J, 0, 4, 0, 1);
  else
    sample.Silence(t.First, t.First + t.N - 1);
  const float* head = reinterpret_cast<const float*>(sample.GetFramePtr(t.First));
  float* w = t.WorkFrames();
  for (size_t k = 0, count = size_t(t.J + 1) * work.Channels; k < count; ++k) w[k] += head[k];
}

}  // namespace kw
