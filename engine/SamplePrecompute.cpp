// A channel's sample precomputed from its source in the work sample: resampled to the mixing
// rate, stretched to the song tempo, its ping-pong loop unrolled, the fixed chain of
// precomputed effects baked in, and swapped into the channel once the voices playing the old
// sample have ended. All of it runs on the GUI thread; only the swap holds the mixer lock.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "audio/DSP_Reverb.h"
#include "audio/SmpLoader.h"
#include "audio/SmpLoader_SS.h"
#include "audio/SoundProcs.h"
#include "audio/StretchSample.h"
#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "core/HintBar.h"
#include "core/SysTools.h"
#include "core/UserQuestions.h"
#include "engine/Channel.h"
#include "engine/MixVoice.h"
#include "engine/PreviewChannel.h"
#include "song/SongClock.h"

namespace kw {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int32_t kSineSize = 16384;

void ResampleToMixRate(TChanWAVSample& w) {
  if (!w.ResampleToMixRate || w.SampleRate == MixingRate) return;
  SetLoadProgressCaption("Resampling", w.FileName);
  w.MatchMixRate(MixingRate);
}

// A synth riff stretched automatically is rendered again at the note and tempo that give it
// the target length.
void RenderRiffAgain(TChannel& ch, TChanWAVSample& w, int32_t target) {
  const int32_t note = std::max<int32_t>(1, static_cast<int32_t>(std::lround(ch.Block.PitchShift / 100.0)) +
                                                std::max(0, ch.Block.RiffNumber));
  const int32_t riffTempo = ch.Block.RiffTempo > 0 ? ch.Block.RiffTempo : static_cast<int32_t>(std::lround(SongTempo));
  const int32_t tempo = static_cast<int32_t>(
      std::clamp<long>(std::lround(static_cast<double>(w.Length) * riffTempo / target), 30L, 240L));
  if (note == ch.Block.RiffNumber && tempo == ch.Block.RiffTempo) return;
  TSynthRiffRequest request;
  request.RiffNumber = note;
  request.Tempo = tempo;
  const std::string file = w.FileName;
  RenderSynthRiff(file, w, request);
  w.FileName = file;
}

void Stretch(TChannel& ch, TChanWAVSample& w) {
  ch.Stretching = ch.StretchActive();
  if (!ch.Stretching) return;
  TWaitCursorScope wait;
  SetLoadProgressCaption("Stretching", w.FileName);
  const TChannelBlock& b = ch.Block;
  const double m = std::exp2(b.StretchMultiplier / 10000.0);
  const double frames = b.StretchTime == 0
                            ? w.Length * m
                            : b.StretchTime * TicksPerStep / 48.0 * SamplesPerTick * (w.SampleRate / MixingRate) * m;
  const int32_t target = static_cast<int32_t>(std::lround(frames));
  if (target > 0) {
    if (ch.SourceKind == sftSynthRiff && b.StretchMode == 5) {
      RenderRiffAgain(ch, w, target);
    } else {
      double beats = 0, tempo = w.Tempo;
      w.SolveBeatsOrTempo(beats, tempo, w.Length);
      StretchSample(w, target, b.StretchMode, std::exp2(b.PitchShift / 1200.0), beats > 0 ? target / beats : 0);
    }
  }
  ShowHintBarText(std::string());
}

// A crossfaded sample loops whole when it has no loop; a ping-pong loop is written out
// forwards: the inner frames follow the loop end backwards and the loop ends after them.
void PrepareLoop(const TChannel& ch, TChanWAVSample& w) {
  if (ch.Block.CrossfadeLoop > 0 && w.Loop.RegionStart < 0) w.SetLoop(0, w.Length - 1);
  const int32_t start = w.Loop.RegionStart, end = w.Loop.RegionEnd;
  if (w.LoopType != 1 || start < 0 || start + 1 >= end || end >= w.Length) return;
  const int32_t n = end - start - 1;
  const bool lock = w.LockRegions;
  w.LockRegions = true;
  w.InsertFrames(end + 1, n, false);
  w.LockRegions = lock;
  if (!w.Data) return;
  const size_t frameBytes = static_cast<size_t>(w.GetFrameSize());
  for (int32_t k = 1; k <= n; ++k) std::memcpy(w.GetFramePtr(end + k), w.GetFramePtr(start + n + 1 - k), frameBytes);
  w.LoopType = 0;
  w.SetLoop(start, end + n);
}

// One channel delayed by the shift's frames (the left one above 2048); the sample grows by
// them and becomes stereo.
void StereoShift(int32_t value, TChanWAVSample& w) {
  const double r44 = 44100.0 / w.SampleRate;
  const int32_t s = static_cast<int32_t>(std::lround(std::abs(value - 2048) / r44));
  if (s <= 0) return;
  w.ConvertFormat(2, w.SampleType, false, false);
  const int32_t length = w.Length;
  w.InsertFrames(length, s, true);
  if (!w.Data) return;
  const int c = value > 2048 ? 0 : 1;
  for (int32_t l = w.Length - 1; l >= s; --l) w.SetValue(l, c, w.GetValue(l - s, c));
  for (int32_t l = 0; l < s; ++l) w.SetValue(l, c, 0);
}

bool ChainNeeded(const TChannel& ch) {
  return ch.Block.RemoveDC || ch.Block.Normalize || ch.Block.ReversePolarity || ch.FadeStereo ||
         ch.LPCutoff < 1024 || ch.LPResonance >= 1 || ch.Tone != 128 || ch.RingModMix != 0 || ch.Pogo != 256 ||
         ch.Boost || ch.FadeOut || ch.FadeIn || ch.Block.CrossfadeLoop;
}

// The per-frame chain: time warp, ring modulation, low-pass, fades and boost.
void FrameChain(const TChannel& ch, TChanWAVSample& w) {
  const int channels = w.Channels;
  const int32_t frames = w.Length;
  float* d = reinterpret_cast<float*>(w.Data);
  std::vector<float> copy;
  if (ch.Pogo != 256) copy.assign(d, d + static_cast<size_t>(frames) * channels);
  const double r44 = 44100.0 / w.SampleRate;
  const double k = std::abs(ch.Pogo - 256) / 256.0;
  const double ringMix = ch.RingModMix / 256.0;
  const double ringStep = (ch.RingModFreq * 16384.0 + 131072.0) * r44 / 5760.0;
  const double n = frames - 1;
  const double c = (std::pow(601.0, ch.LPCutoff / 1024.0) - 1) / 600 * r44;
  const double q = 1 - (std::pow(601.0, (1024 - ch.LPResonance) / 1024.0) - 1) / 600;
  const bool filter = ch.LPCutoff < 1024 || ch.LPResonance >= 1;
  const double boost = 1 + ch.Boost * 0.0625;
  // One filter state for the first channel, one shared by the others.
  double fy[2] = {0, 0}, fv[2] = {0, 0};
  auto at = [&](int32_t frame, int i) {
    return frame >= 0 && frame < frames ? copy[static_cast<size_t>(frame) * channels + i] : 0.0f;
  };
  for (int i = 0; i < channels; ++i) {
    double ringPos = i * 4096.0;
    const int f = i == 0 ? 0 : 1;
    for (int32_t l = 0; l < frames; ++l) {
      double x = d[static_cast<size_t>(l) * channels + i];
      if (ch.Pogo != 256 && n > 0) {
        const double p = ch.Pogo > 256 ? n * std::sin(l / n * kPi / 2) : n + (2 * n / kPi) * std::asin(l / n - 1);
        const double u = l * (1 - k) + p * k;
        const int32_t j = static_cast<int32_t>(u);
        const double fr = u - j;
        const double s0 = at(j - 1, i), s1 = at(j, i), s2 = at(j + 1, i), s3 = at(j + 2, i);
        const double t = ((s1 - s2) * 3 - s0 + s3) / 2, wq = 2 * s2 + s0 - (5 * s1 + s3) / 2, v = (s2 - s0) / 2;
        x = ((t * fr + wq) * fr + v) * fr + s1;
      }
      if (ch.RingModMix > 0) {
        x = (1 - ringMix) * x + std::sin(2 * kPi * static_cast<int32_t>(ringPos) / kSineSize) * x * ringMix;
        ringPos += ringStep;
        while (ringPos >= kSineSize) ringPos -= kSineSize;
      }
      if (filter) {
        fv[f] = (x - fy[f]) * c + fv[f];
        fy[f] += fv[f];
        fv[f] *= q;
        x = fy[f];
      }
      if (ch.FadeIn >= 1 && n > 0) {
        const double h = 1 - (n - l) / n * ch.FadeIn / 256;
        x = h > 0 ? x * h : 0;
      }
      if (ch.FadeOut >= 1 && n > 0) {
        const double h = 1 - l / n * ch.FadeOut / 256;
        x = h > 0 ? x * h : 0;
      }
      if (ch.Boost >= 1) x *= boost;
      d[static_cast<size_t>(l) * channels + i] = static_cast<float>(x);
    }
  }
}

void ToneAndStereoFade(const TChannel& ch, TChanWAVSample& w) {
  if (ch.Tone != 128) {
    const double k = (((ch.Tone * 3) >> 2) - 96) / 128.0;
    for (int i = 0; i < w.Channels; ++i) {
      double y = 0;
      for (int32_t l = 0; l < w.Length; ++l) {
        const double x = w.GetValue(l, i) + k * y;
        w.SetValue(l, i, static_cast<float>(x));
        y = x;
      }
    }
  }
  if (ch.FadeStereo && w.Length > 1) {
    w.ConvertFormat(2, kSampleFloat32, false, false);
    const double a = (kPi / 2) / (w.Length - 1);
    for (int32_t l = 0; l < w.Length; ++l) {
      w.SetValue(l, 0, static_cast<float>(w.GetValue(l, 0) * std::cos(l * a)));
      w.SetValue(l, 1, static_cast<float>(w.GetValue(l, 1) * std::cos((w.Length - 1 - l) * a)));
    }
  }
}

// The loop's end crossfades into its start: the last L frames of the loop take in the first
// L, and the loop starts L frames later.
void CrossfadeLoop(int32_t value, TChanWAVSample& w) {
  const int32_t start = w.Loop.RegionStart, end = w.Loop.RegionEnd;
  if (value < 1 || start < 0 || end >= w.Length || end <= start) return;
  // The setting goes up to half the loop (1024); a larger stored value would fade frames
  // before the loop start into frames outside the sample.
  const int32_t span = static_cast<int32_t>(static_cast<int64_t>(end - start + 1) * std::min(value, 1024) / 2048);
  if (span < 1) return;
  for (int32_t l = 0; l < span; ++l) {
    const double g = static_cast<double>(l) / span;
    for (int i = 0; i < w.Channels; ++i) {
      const int32_t to = end - span + 1 + l;
      w.SetValue(to, i, static_cast<float>((1 - g) * w.GetValue(to, i) + g * w.GetValue(start + l, i)));
    }
  }
  w.SetLoop(start + span, end);
}

void EffectChain(const TChannel& ch, TChanWAVSample& w) {
  if (ch.StereoShift != 2048) StereoShift(ch.StereoShift, w);
  if (ch.Reverse) w.Reverse(0, w.Length - 1);
  if (!ChainNeeded(ch)) return;
  w.ConvertFormat(w.Channels, kSampleFloat32, false, false);
  if (!w.LoadMappedData() || !w.Data) return;
  FrameChain(ch, w);
  ToneAndStereoFade(ch, w);
  if (ch.Block.RemoveDC) w.RemoveDC(0, w.Length - 1);
  if (ch.Block.ReversePolarity) w.Invert(0, w.Length - 1);
  if (ch.Block.Normalize) w.Normalize(0, w.Length - 1, false, false, 1.0f);
  CrossfadeLoop(ch.Block.CrossfadeLoop, w);
}

void Reverb(const TChannel& ch, TChanWAVSample& w) {
  ReverbAlgorithm = ch.ReverbType;
  RenderReverb(w, ch.ReverbAmount / 256.0);
  // The tail ends where it falls below 1/512, never inside the loop.
  int32_t last = w.Length - 1;
  const int32_t floor = std::max(0, w.Loop.RegionStart >= 0 ? std::min(w.Loop.RegionEnd, w.Length - 1) : 0);
  while (last > floor && w.GetFramePeak(last) < 1.0f / 512) --last;
  if (last < w.Length - 1) w.DeleteFrames(last + 1, w.Length - 1, false);
}

// Silence at both ends is cut (never into the loop); returns the frames cut at the start.
int32_t Trim(int32_t threshold, TChanWAVSample& w) {
  if (!w.LoadMappedData() || w.Length < 1) return 0;
  const float level = threshold / 32768.0f;
  const bool looped = w.Loop.RegionStart >= 0;
  const int32_t firstLimit = looped ? std::min(w.Loop.RegionStart, w.Length - 1) : w.Length - 1;
  int32_t first = 0;
  while (first < firstLimit && w.GetFramePeak(first) < level) ++first;
  const int32_t lastLimit = looped ? std::max(first, std::min(w.Loop.RegionEnd, w.Length - 1)) : first;
  int32_t last = w.Length - 1;
  while (last > lastLimit && w.GetFramePeak(last) < level) --last;
  if (first == 0 && last == w.Length - 1) return 0;
  w.Crop(first, last);
  return first;
}

void SwapIn(TChannel& ch, TChanWAVSample& w, int32_t contentLength) {
  TMixerLockScope lock;
  // No voice may read the old frames once they go.
  KillChannelVoices(&ch);
  ch.Sample->CopyFrom(w, (kCopyAllButFrames & ~kCopyFileNames) | kCopyTakeFrames);
  ch.Sample->AuxLength = contentLength;
  ch.Sample->Changed();
  ch.RecalcSettings();
  ch.SampleChanged();
}

}  // namespace

bool PrecomputeSample(TChannel& ch) {
  ResetFPU();
  TChanWAVSample& w = WorkSample();
  int32_t content = 0;
  if (w.Length > 0) {
    w.AuxLength = w.Length;
    w.CheckRegions(false, false, kCheckAllRegions);
    w.UpdateAutoTempo();
    ResampleToMixRate(w);
    Stretch(ch, w);
    PrepareLoop(ch, w);
    content = w.Length;
    if (w.Length >= 4) EffectChain(ch, w);
    if (ch.SwapStereo && w.Channels == 2) w.SwapChannels(0, w.Length - 1);
    if (ch.ReverbAmount != 0 && w.Length > 0) Reverb(ch, w);
    if (ch.Block.TrimThreshold >= 1) content -= Trim(ch.Block.TrimThreshold, w);
    if (w.IsInMemory()) w.UpdateTrimmedLength();
    DoProgress(nullptr, 0, 0);
  }
  SwapIn(ch, w, content);
  ResetFPU();
  return true;
}

}  // namespace kw
