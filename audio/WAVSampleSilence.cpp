// Removal of silent passages and peak reduction by phase rotation.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "audio/DSP_FFT.h"
#include "audio/DSP_FFTFilter.h"
#include "audio/SoundProcs.h"
#include "audio/WAVSample.h"
#include "core/AllTools.h"

namespace kw {

namespace {

struct TCut {
  int32_t First, Last;
};

// Fades the silent run s..p-1 out over d frames and back in before p, and finds the part of
// it that stays below the level floor (the cut), when asked to.
class TSilentRun {
 public:
  TSilentRun(TWAVSample& s, int32_t d) : Sample(s), D(d) {}

  // Returns the cut, or First > Last when there is none.
  TCut Process(int32_t s, int32_t p, bool findCut) {
    float* data = reinterpret_cast<float*>(Sample.Data);
    const int channels = Sample.Channels;
    int32_t turn = INT32_MAX;  // a run at the end of the sample never fades back in
    if (p != Sample.Length) {
      // The fade-in starts D + 1 frames before p or, when the run is too short for both fades,
      // near its middle: for 1000..1299 with D 240, at 1149 instead of 1059.
      turn = p - 1 - D;
      if (turn < s + D) turn = std::max((s + p - 1) / 2, s);
    }
    // A run from frame 0 has nothing before it to fade out, so it starts at gain 0.
    double gain = s == 0 ? 0 : 1;
    double change = -1.0 / D;
    TCut cut = {p, p - 1};
    bool open = false, closed = false;
    for (int32_t j = s; j < p; ++j) {
      if (j == turn) change = 1.0 / D;
      gain = std::clamp(gain + change, 0.0, 1.0);
      float level = 0;
      for (int c = 0; c < channels; ++c) {
        float& x = data[size_t(j) * channels + c];
        x = float(x * gain);
        level = std::max(level, std::fabs(x));
      }
      if (!findCut || closed) continue;
      // Before the turn, a frame that is loud again after the cut opened pushes the cut's start
      // behind it. After the turn, the cut lasts until the fade-in lets the level reach 0.01.
      if (change < 0) {
        if (level < LevelTable[0]) {
          if (!open) cut = {j, p - 1};
          open = true;
        } else if (open) {
          cut.First = j + 1;
        }
      } else if (open && level >= 0.01f) {
        cut.Last = j - 1;
        closed = true;
      }
    }
    if (!open) cut = {p, p - 1};
    return cut;
  }

 private:
  TWAVSample& Sample;
  int32_t D;
};

bool IsLoud(const float* frame, int channels, float threshold) {
  for (int c = 0; c < channels; ++c)
    if (std::fabs(frame[c]) > threshold) return true;
  return false;
}

}  // namespace

// Quiet runs are faded during the scan and cut only after it, so frame numbers hold meanwhile.
// With neither edgesOnly nor markCuts set, runs are faded and nothing is deleted. The result is
// the range's last frame after the cuts.
int32_t TWAVSample::RemoveSilence(int32_t first, int32_t last, bool edgesOnly, bool markCuts, int32_t minimumGap,
                                  float threshold) {
  if (IsEmpty() || !LoadMappedData()) return last;
  ConvertFormat(Channels, kSampleFloat32, false, false);
  if (!Data || !ClipRange(first, last)) return last;
  if (markCuts) ClearRegionsInRange(first, last, kAllButLoop);
  // At 48000 Hz the default gap is 1440 frames and the fade length below is 240. The lower limit
  // of 1 keeps the fade's step 1 / D finite.
  if (minimumGap < 0) minimumGap = std::max<int32_t>(1, int32_t(std::nearbyint(SampleRate * 0.03)));
  const int32_t d = std::max<int32_t>(1, int32_t(std::nearbyint(SampleRate * 0.005)));
  const int channels = Channels;
  const float* data = reinterpret_cast<const float*>(Data);
  TSilentRun run(*this, d);
  std::vector<TCut> cuts;
  int32_t s = first;
  // The extra step p = last + 1 acts as a loud frame that closes a run reaching the end; its data
  // is not read.
  for (int32_t p = first; p <= last + 1; ++p) {
    if (p <= last && !IsLoud(data + size_t(p) * channels, channels, threshold)) continue;
    const bool edge = !edgesOnly || s == first || p == last + 1;
    // Silence from frame 0 counts at any length, other runs only above minimumGap.
    if (edge && (s == 0 || p - s > minimumGap) && s < p) {
      const TCut cut = run.Process(s, p, edgesOnly || markCuts);
      if (cut.First < cut.Last) cuts.push_back(cut);
    }
    s = p + 1;
  }
  // Back to front, so the cuts still to come keep their frame numbers: with 100..199 and 500..599,
  // last goes from 9999 to 9899, then 9799.
  for (auto c = cuts.rbegin(); c != cuts.rend(); ++c) {
    if (markCuts && c->Last + 1 <= last) AddRegion("", c->Last + 1, kRegionNoEnd);
    DeleteFrames(c->First, c->Last, false);
    last -= c->Last - c->First + 1;
  }
  InvalidateCache();
  return last;
}

namespace {

std::string Fixed(double v, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// The range filtered through an all-pass response rotating every phase by `phase`.
void RotatePhase(TFFTFilter& filter, TWAVSample& response, TWAVSample& work, double phase) {
  const int32_t rows = response.Length;
  // Channel 1 holds the phase in radians; channel 0, the gain, stays at the 1 that MinimizePeak
  // set.
  for (int32_t r = 0; r < rows; ++r) response.SetValue(r, 1, float(phase));
  filter.SetResponse(response, false);
  int32_t first = 0, last = work.Length - 1;
  filter.Process(first, last);
}

}  // namespace

// Tries 249 rotations in steps of 2 pi / 250 and keeps the one with the lowest peak. Returns that
// peak, or with normalize the old peak divided by the new one: 0.8 and 0.5 give 1.6.
float TWAVSample::MinimizePeak(int32_t first, int32_t last, bool normalize) {
  if (IsEmpty() || !LoadMappedData()) return 0;
  ConvertFormat(Channels, kSampleFloat32, false, false);
  if (!ClipRange(first, last)) return 0;
  const int32_t k = std::clamp(CeilLog2(uint32_t(std::lrint(SampleRate / 64))), 4, 20);
  TWAVSample response(2, kSampleFloat32, (1 << k) + 1, true);
  response.SetSampleRate(0, SampleRate);
  for (int32_t r = 0; r < response.Length; ++r) response.SetValue(r, 0, 1.0f);
  TWAVSample work(Channels, kSampleFloat32, last - first + 1, false);
  work.SetSampleRate(0, SampleRate);
  TFFTFilter filter;
  filter.SetTarget(&work);
  const float p0 = GetPeak(first, last);
  float best = p0;
  double bestPhase = 0;
  for (int i = 1; i <= 249; ++i) {
    filter.CaptionPrefix = "Pass " + std::to_string(i) + "/249: " +
                           Fixed(20 * std::log10(std::max(double(p0) / std::max(best, LevelTable[0]), 1e-30)), 1) +
                           "dB  " + Fixed(p0 / std::max(best, LevelTable[0]), 2) + "      ";
    const double phase = i * 2 * std::numbers::pi / 250;
    // Each trial starts from a fresh copy of the range; the sample itself stays as it was until
    // PasteFrom.
    std::copy(GetFramePtr(first), GetFramePtr(last + 1), work.Data);
    // Goes in as the peak to beat and comes back as the trial's own peak.
    filter.PeakLimit = best;
    RotatePhase(filter, response, work, phase);
    // A trial that reached the best peak so far stopped early and reports -1.
    if (filter.PeakLimit >= 0 && filter.PeakLimit < best) {
      best = filter.PeakLimit;
      bestPhase = phase;
    }
  }
  // Phase 0 means no rotation beat the original, so the frames are not replaced.
  if (bestPhase != 0) {
    std::copy(GetFramePtr(first), GetFramePtr(last + 1), work.Data);
    filter.CaptionPrefix.clear();
    filter.PeakLimit = -1;
    RotatePhase(filter, response, work, bestPhase);
    filter.AddTail = last == Length - 1;
    int32_t f = 0, l = work.Length - 1;
    filter.Mix(f, l);
    int32_t pasteFirst = first, pasteLast = last;
    PasteFrom(work, 0, false, 1, pasteFirst, pasteLast);
    // Raises the first 0.1 ms from 0 to 1 along a cosine, so that the sample does not begin with a
    // jump.
    if (first == 0) Fade(0, int32_t(std::nearbyint(MsToSamples(0.1))) - 1, 0, 4, 1, 0);
  }
  float result = best;
  if (normalize) {
    const float measured = Normalize(first, last, false, false, 1.0f);
    result = p0 / std::max(measured, LevelTable[0]);
  }
  InvalidateCache();
  return result;
}

}  // namespace kw
