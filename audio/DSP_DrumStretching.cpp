/*
 * Changes the length and pitch of a range of a sample slice by slice. StretchSlices walks the
 * slices and fixes their new lengths, StretchSlice builds the new material in a separate work
 * sample, and FinishSlice resamples it and puts it in the old slice's place. The sample is edited
 * in place, so frame positions behind a finished slice shift unless KeepLength is set. The
 * lookahead, filter and resamplers are shared by all slices, which are therefore handled one at a
 * time.
 */
#include "audio/DSP_DrumStretching.h"

#include <algorithm>
#include <cmath>

#include "audio/DSP_DrumStretchingTail.h"
#include "audio/SoundProcs.h"
#include "audio/WAVSample.h"
#include "core/AllTools.h"

namespace kw {

TEchoGrains EchoGrainLayout(int32_t n) {
  TEchoGrains g;
  // 40 ms at the default rate of 44100 Hz, whatever the sample's rate.
  g.GrainFirst = std::min(1764, n / 2);
  g.GrainLength = std::max((n & ~1) - g.GrainFirst, 0);
  g.Hop = std::max(g.GrainLength / 2, 1);
  // Starting one and a half hops early puts two grains over frame 0. For n = 10000 the grain has
  // 8236 frames, the hop is 4118 and the first position is -6177.
  g.FirstPosition = -g.Hop - g.Hop / 2;
  return g;
}

TDrumStretcher::TDrumStretcher() {
  EnvelopeResampler.SetPoints(KernelSizeForQuality(2));
  PitchResampler.SetPoints(KernelSizeForQuality(9));
  SetDefaults();
}

// Leaves the fill and envelope modes, Blur, LoopPoint and both factors as they are.
void TDrumStretcher::SetDefaults() {
  TailSlope = 1;
  TailStretch = 1;
  TransientFactor = 1.0f / 3;
  TailSmoothing = 25;
  LookaheadMs = 10;
  NoiseSeed = 0;
  DeclickEnd = true;
  KeepLength = false;
  ScaleTempo = true;
}

void TDrumStretcher::SetSample(TWAVSample* sample) {
  Sample = sample;
  // The window is computed here, so LookaheadMs has to be set beforehand.
  if (sample) Lookahead.SetLength(RoundClampInt32(sample->MsToSamples(LookaheadMs)));
}

int32_t TDrumStretcher::SliceStart(int32_t frame) const {
  // The backward walk finds the nearest start only while Regions is in ascending order.
  for (auto r = Sample->Regions.rbegin(); r != Sample->Regions.rend(); ++r)
    if (r->RegionStart <= frame) return std::max(RangeFirst, r->RegionStart);
  return RangeFirst;
}

void TDrumStretcher::StretchSlices(int32_t first, int32_t& last) {
  if (!Sample) return;
  Sample->LoadMappedData();
  Sample->ConvertFormat(Sample->Channels, kSampleFloat32, false, false);
  const bool loopAtEnd = Sample->Loop.RegionEnd == last;
  RangeFirst = first;
  // From the end backwards; each new length carries the rounding remainder of the slice
  // after it, so the whole range keeps its length's proportion.
  double carry = 0;
  // A length change moves only the frames behind the slice, so going backwards keeps the starts of
  // the remaining slices valid.
  for (int32_t e = last; e >= first;) {
    const int32_t s = SliceStart(e);
    const double x = (double(e) - s + 1 + carry) * TimeFactor;
    // A slice of 103 frames at TimeFactor 1.1 gives x = 113.3, so g is 113 and 0.3 is carried to
    // the slice before it.
    const int32_t g = RoundClampInt32(x);
    carry = x - g;
    const int32_t ne = std::max(s + g - 1, s);
    StretchSlice(s, e, ne);
    if (!KeepLength) last += ne - e;
    e = s - 1;
  }
  if (ScaleTempo && !KeepLength) {
    // A negative tempo counts beats, which the stretch does not change.
    if (Sample->Tempo > 0) Sample->Tempo /= TimeFactor;
    if (Sample->Loop.RegionStart >= 0 && loopAtEnd) Sample->Loop.RegionEnd = Sample->Length - 1;
  }
  Sample->ClearMipMaps();
  Sample->InvalidateCache();
}

void TDrumStretcher::StretchSlice(int32_t first, int32_t last, int32_t newLast) {
  if (!Sample || last < first) return;
  TWAVSample& sample = *Sample;
  sample.LoadMappedData();
  sample.ConvertFormat(sample.Channels, kSampleFloat32, false, false);
  const int32_t n = last - first + 1, m = newLast - first + 1;
  // The length to build before resampling: for 1000 final frames at PitchFactor 2, 2000 are made
  // and then read at double speed.
  const int32_t t = std::max(RoundClampInt32(m * PitchFactor), 1);
  if (n <= Lookahead.WindowLength) {
    // Too short to follow its envelope: only the length changes.
    if (!KeepLength) {
      if (newLast > last) {
        sample.InsertFrames(last + 1, newLast - last, true);
      } else {
        sample.DeleteFrames(newLast + 1, last, false);
        last = newLast;
      }
    }
    sample.Declick(first, last, 0.5f, true);
    return;
  }
  TTail tail(sample, first, n, t);
  // The test uses t, so raising the pitch alone can call for a tail. The order is fixed: the
  // measured attack end and decay serve the later steps, and ShapeTail measures what the fill and
  // blur left.
  if (t > n) {
    MeasureEnvelope(tail);
    FillTail(tail);
    BlurTail(tail);
    ShapeTail(tail);
  }
  FinishSlice(tail.Work, first, last, newLast);
}

void TDrumStretcher::FinishSlice(TWAVSample& work, int32_t first, int32_t last, int32_t newLast) {
  TWAVSample& sample = *Sample;
  if (PitchFactor != 1) {
    TWAVSample source;
    // The resampler reads from a copy because its output overwrites work; it is detached below
    // before that copy goes out of scope.
    source.CopyFrom(work, kCopyEverything);
    work.SetLength(std::max(RoundClampInt32(work.Length / PitchFactor), 1), false);
    PitchResampler.SetSample(&source, false);
    PitchResampler.Position = std::clamp(0.0, double(PitchResampler.StartFrame), double(PitchResampler.EndFrame));
    PitchResampler.SetSpeed(PitchFactor);
    PitchResampler.Read(reinterpret_cast<float*>(work.Data), work.Length, false);
    PitchResampler.SetSample(nullptr, false);
  }
  const int32_t len = work.Length;
  const int channels = work.Channels;
  auto* w = reinterpret_cast<float*>(work.Data);
  if (LoopPoint >= 0) {
    // The last frames run into those before p, so a loop from p to the end joins cleanly.
    const int32_t p = RoundClampInt32(len * LoopPoint);
    // With 1000 frames and LoopPoint 0.75, p is 750 and x is 250. Frame 999 becomes nearly all
    // frame 749, which leads into 750, while frame 750 itself keeps its value.
    const int32_t x = std::min(len - p, p);
    for (int32_t k = 1; k <= x; ++k) {
      const float g = float(k) / float(x);
      for (int c = 0; c < channels; ++c)
        w[size_t(len - k) * channels + c] = w[size_t(len - k) * channels + c] * g + w[size_t(p - k) * channels + c] * (1 - g);
    }
  } else if (DeclickEnd) {
    work.Declick(0, len - 1, 0.5f, true);
  }
  if (!KeepLength) {
    if (newLast > last) {
      sample.InsertFrames(last + 1, newLast - last, true);
      for (TWAVRegion& r : sample.Regions)
        if (r.RegionEnd == last) r.RegionEnd = newLast;
    } else {
      sample.DeleteFrames(newLast + 1, last, false);
      last = newLast;
    }
  }
  // Clears the old frames first so that none of the old slice remains under the new one.
  sample.Silence(first, last);
  int32_t at = first, end = -1;
  sample.InsertSample(work, at, 2, end);
}

}  // namespace kw
