/*
 * Finds the attacks in a sample and turns them into slice markers. Analyze makes a normalised mono
 * copy at 44100 Hz, high-passes it and has ComputeFeatures store two band levels per block, after
 * which the copy is freed. FindSlices builds the onset curve from those levels alone, then returns
 * to the source's own frames to place each slice. Block positions count 44100 Hz frames, and
 * RateRatio converts them to source frames and back. The window and the feature function are
 * globals shared by the detectors.
 */
#include "audio/DSP_BeatDetection.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "audio/DSP_FFT.h"
#include "audio/SampleProcs.h"
#include "core/AllTools.h"

namespace kw {

float BeatWindow[128];
float BeatWindowScale = 0;

namespace {

constexpr int32_t kBlock = 128;
constexpr int32_t kHop = 16;
constexpr int32_t kCentre = 64;

int32_t Round(double x) { return RoundClampInt32(x); }

// Low band: bins 1..5; high band: bins 6..63; each the root of the mean power, the magnitudes
// scaled by the window's normalisation.
void PlainBlockFeatures(const float* frames, TFFT& fft, float* features) {
  float windowed[kBlock], spectrum[kBlock];
  for (int i = 0; i < kBlock; ++i) windowed[i] = frames[i] * BeatWindow[i];
  fft.Forward(windowed, spectrum);
  const float scale2 = BeatWindowScale * BeatWindowScale;
  float low = 0, high = 0;
  for (int k = 1; k < 64; ++k) {
    // Bin k has its real part at 2k - 1 and its imaginary part at 2k, so bin 63 sits at 125 and
    // 126, and entries 0 and 127 are left out. Bins lie 44100 / 128 = 344.5 Hz apart, which puts
    // the low band at about 345 to 1723 Hz.
    const float re = spectrum[2 * k - 1], im = spectrum[2 * k];
    const float p = (re * re + im * im) * scale2;
    if (k <= 5) low += p;
    else high += p;
  }
  // The divisors are the bin counts of the bands, 5 and 58, and must follow the split at bin 5.
  features[0] = std::sqrt(low / 5);
  features[1] = std::sqrt(high / 58);
}

}  // namespace

TBeatBlockFeatures BeatBlockFeatures = PlainBlockFeatures;

void InitDSP_BeatDetection() { BeatBlockFeatures = PlainBlockFeatures; }

TBeatDetector::TBeatDetector() {
  // Detectors are made on worker threads: the shared window is filled once, by one of them.
  static std::once_flag windowMade;
  std::call_once(windowMade, [] {
    const double sum = MakeWindow(BeatWindow, kBlock, wkHamming, 0.25f);
    BeatWindowScale = static_cast<float>(1 / sum);
  });
  FloorLevel = static_cast<float>(std::exp(-200 * std::log(10.0) / 20));
}

TBeatDetector::~TBeatDetector() { Clear(); }

// Drops the results but keeps the tuning parameters, so a detector can be reused with its
// settings.
void TBeatDetector::Clear() {
  Source = nullptr;
  Work.FreeData(true);
  Slices.clear();
  Curve.clear();
  Curve.shrink_to_fit();
  Features.clear();
  Features.shrink_to_fit();
  BlockCount = 0;
}

void TBeatDetector::Analyze(TWAVSample* sample) {
  Clear();
  Source = sample;
  if (!sample || sample->Length < 1) return;
  DoProgress(this, 0, 0);
  RateRatio = static_cast<float>(sample->SampleRate / 44100);
  Work.CopyFrom(*sample, kCopyEverything);
  // The peak is kept because RefineOnset compares it with the source's frames, which are not
  // normalised.
  SourcePeak = Work.Normalize(0, Work.Length - 1, false, false, 1.0f);
  Work.ConvertFormat(1, kSampleFloat32, false, false);
  Work.SetSampleRate(2, 44100);
  // Four passes of a gentle two-pole high-pass take out what lies below the drums' attacks.
  auto* data = reinterpret_cast<float*>(Work.Data);
  for (int pass = 0; pass < 4 && data; ++pass) {
    TTwoPole filter;
    ResetTwoPole(filter);
    filter.Coef = 0.00009134f;
    filter.Damping = 0.96f;
    TwoPoleHighPassMono(filter, data, data, Work.Length);
  }
  ComputeFeatures();
}

void TBeatDetector::ComputeFeatures() {
  if (Work.Length < 1) return;
  TFFT fft;
  fft.Init(7, kFFTSingle, 1, kFFTNoScaling);
  fft.SetWorkBufferSize(fft.GetWorkSize());
  // One frame gives 144 / 16 = 9 blocks. The last starts at frame 128 and ends before 256, exactly
  // the length after 9 * 16 + 111 = 255 frames of silence are added.
  const int32_t b = (Work.Length + 143) / kHop;
  BlockCount = b;
  Features.assign(size_t(b) * 2, 0.0f);
  // Silence after the end so that every block's frames exist (at least 240 frames).
  Work.InsertSilence(Work.Length, b * kHop + 111);
  const auto* data = reinterpret_cast<const float*>(Work.Data);
  const bool report = static_cast<bool>(ThreadProgress.OnProgress);
  int32_t nextReport = 0;
  for (int32_t i = 0; i < b && data; ++i) {
    if (report && i == nextReport) {
      DoProgress(this, i, b - 1);
      // The cap makes the last block report too, so progress reaches its end.
      nextReport = std::min(nextReport + 8192, b - 1);
    }
    BeatBlockFeatures(data + size_t(i) * kHop, fft, &Features[size_t(i) * 2]);
  }
  Work.FreeData(true);
}

void TBeatDetector::SetSliceSharpness(int32_t sharpness) {
  // The gains come to about 0.26, 1 and 2.18; a higher gain lets a smaller rise reach the
  // threshold of 1 in PickSlices.
  const double exponent = sharpness == 0 ? 0.33 : sharpness == 2 ? 1.67 : 1.0;
  LowSensitivity = HighSensitivity = static_cast<float>(std::exp2(exponent) - 1);
}

void TBeatDetector::FindSlices() {
  DoProgress(this, 0, 0);
  ComputeOnsetCurve();
  PickSlices();
}

// Writes the onset strength of one band into values, which first holds the envelope and then the
// rises. The hold and the slow release keep a level that dips and soon returns from counting as a
// new attack.
void TBeatDetector::BandOnset(int band, float* values, int32_t window, float gain, float release,
                              float divisor) const {
  const int32_t b = BlockCount;
  auto x = [&](int32_t i) { return Features[size_t(i) * 2 + band]; };
  std::fill(values, values + b, 0.0f);
  const float g = gain * OnsetGain;
  float env = 0;
  for (int32_t i = 0; i < b; ++i) {
    // Hold: each value reaches the next `window` blocks.
    const float xi = x(i);
    const int32_t reach = i + std::min(b - 1 - i, window);
    for (int32_t k = i + 1; k <= reach; ++k)
      if (xi > values[k]) values[k] = xi;
    // values[i] holds the largest level of the preceding window blocks. It can be overwritten now,
    // since later passes write only beyond i.
    const float o = std::max(xi, values[i]);
    env = env < o ? o : (1 - release) * o + release * env;
    values[i] = env;
  }
  // The rise of each value relative to the one before it.
  const float floor = FloorLevel / divisor;
  float prev = floor;
  for (int32_t i = 0; i < b; ++i) {
    const float v = values[i];
    // With gain 1 and OnsetGain 5, a rise from 0.10 to 0.12 gives 5 * 0.2 = 1, just enough to
    // trigger. As prev never falls below the floor, silence causes no division by zero.
    values[i] = v < prev ? 0.0f : g * (v / prev - 1);
    prev = std::max(floor, v);
  }
}

void TBeatDetector::ComputeOnsetCurve() {
  if (!Source || Source->Length < 1) return;
  const float r = kBeatBlocksPerMs;
  Curve.assign(size_t(BlockCount), 0.0f);
  std::vector<float> high(static_cast<size_t>(BlockCount));
  // At the defaults the hold is 2.75625 * 20 = 55 blocks, and the release factor is exp(-1 /
  // 41.3), about 0.976 per block.
  BandOnset(0, Curve.data(), Round(r * LowHold), 0.9f * LowSensitivity,
            static_cast<float>(std::exp(-1 / (r * ReleaseScale * LowRelease))), LowDivisor);
  BandOnset(1, high.data(), Round(r * HighHold), HighSensitivity,
            static_cast<float>(std::exp(-1 / (r * ReleaseScale * HighRelease))), HighDivisor);
  // The stronger band decides, so an attack in either one is enough.
  for (int32_t i = 0; i < BlockCount; ++i) Curve[size_t(i)] = std::max(Curve[size_t(i)], high[size_t(i)]);
}

TBDSlice TBeatDetector::RefineOnset(int32_t best, int32_t backFrames, TWAVMappedView& view) {
  TWAVSample& s = *Source;
  TBDSlice slice;
  const int32_t p = best * kHop + kCentre;
  // The centre offset cancels, so the onset maps to its block's first frame: block 100 starts at
  // 1600, which is source frame 3200 at a RateRatio of 2.
  int32_t f = std::clamp(Round((p - kCentre) * double(RateRatio)), 0, s.Length - 1);
  // An onset at the very start keeps Start 0 and skips the search for sound.
  if (f == 0) return slice;
  slice.Position = f;
  // On to the first frame that sounds, then back to a zero crossing before it.
  const float threshold = 0.05f * SourcePeak;
  const int channels = s.Channels;
  auto level = [&](int32_t frame) {
    float sum = 0;
    for (int c = 0; c < channels; ++c) {
      const float v = s.GetMappedValue(view, frame, c);
      sum += v * v / channels;
    }
    return std::sqrt(sum);
  };
  while (f < s.Length - 1 && level(f) <= threshold) ++f;
  slice.Start = s.FindZeroCrossing(f, std::max(f - backFrames, 0), f);
  return slice;
}

void TBeatDetector::PickSlices() {
  Slices.clear();
  // This step can be called on its own, so it checks that the curve covers every block before
  // indexing it.
  if (!Source || Source->Length < 1 || Curve.size() < size_t(BlockCount)) return;
  TWAVSample& s = *Source;
  const int32_t minGap = Round(s.MsToSamples(MinGap));
  const int32_t back = Round(s.MsToSamples(20));
  TWAVMappedView view;
  int32_t i = 0;
  while (i < BlockCount) {
    int32_t next = i + 1;
    if (Curve[size_t(i)] >= 1.0f) {
      // The curve may cross 1 a little after the attack begins, so the search starts up to 28
      // blocks (448 frames, about 10 ms) earlier and takes the first block above 0.75.
      int32_t best = std::max(i - 28, 0);
      while (Curve[size_t(best)] <= 0.75f) ++best;  // i itself always qualifies
      TBDSlice slice = RefineOnset(best, back, view);
      slice.Strength = Curve[size_t(i)];
      // A slice too close to the end is dropped, but the scan still skips ahead as if it had been
      // kept.
      if (slice.Start <= s.Length - minGap) Slices.push_back(slice);
      // Resume at the block whose centre lies MinGap after the slice's start.
      const int32_t d = Round((Round((slice.Start + minGap) / double(RateRatio)) + kCentre) / double(kHop));
      // Going on at least one block ends the loop even when a small MinGap puts d at or before i.
      next = std::max(next, d);
    }
    i = next;
  }
  ReleaseMappedView(view);
}

void TBeatDetector::AddSlicesToSample(TWAVSample& sample) {
  sample.ClearRegions(1u << kRegionBeat);
  for (const TBDSlice& slice : Slices) sample.AddRegion("", slice.Start, kRegionNoEnd);
}

void TBeatDetector::AddSlicesInRange(TWAVSample& sample, int32_t first, int32_t last) {
  sample.ClearRegionsInRange(first, last, 1u << kRegionBeat);
  // Both ends of the range are inclusive.
  for (const TBDSlice& slice : Slices)
    if (slice.Start >= first && slice.Start <= last) sample.AddRegion("", slice.Start, kRegionNoEnd);
}

}  // namespace kw
