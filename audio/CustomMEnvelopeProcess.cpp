// Processing a curve as a whole: decimation, building a curve from the level of a sample,
// and filtering a curve by sampling it on a grid and building it again.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

#include "audio/CustomMEnvelope.h"
#include "audio/DSP_IPP.h"
#include "audio/DSP_Smoothing.h"
#include "audio/WAVSample.h"
#include "core/AllTools.h"

namespace kw {

namespace {

constexpr float kLineTolerance = 1.0f / 1048576;  // 2^-20: points that lie on a line
constexpr float kBuildTolerance = 1.0f / 512;     // 2^-9
constexpr int32_t kMaxLevelPoints = 4194304;
constexpr int32_t kMaxFilterSteps = 1 << 24;      // a grid larger than this is not built

bool IsStraightSegment(const TMEnvPoint& p) { return IsStraightAtZeroTension(p.CurveType) && p.Tension == 0; }

float SumOf(const float* values, int32_t n) {
  float sum = 0;
  if (ippsSum_32f) {
    ippsSum_32f(values, n, &sum, ippAlgHintAccurate);
    return sum;
  }
  return static_cast<float>(std::accumulate(values, values + n, 0.0));
}

// The full linear convolution (length a + b - 1).
std::vector<float> Convolve(const std::vector<float>& a, const std::vector<float>& b) {
  std::vector<float> out(a.size() + b.size() - 1, 0.0f);
  if (ippsConv_32f) {
    ippsConv_32f(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), out.data());
    return out;
  }
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < b.size(); ++j) out[i + j] += a[i] * b[j];
  return out;
}

// A kernel sample's frames as mono floats; a kernel that sums to 0 becomes all ones, in place.
std::vector<float> KernelValues(TWAVSample& kernel, float& sum) {
  std::vector<float> k(static_cast<size_t>(kernel.Length));
  TWAVMappedView view;
  kernel.GetMappedFramesAs(view, k.data(), 0, kernel.Length - 1, kSampleFloat32, 1);
  ReleaseMappedView(view);
  sum = SumOf(k.data(), kernel.Length);
  if (sum == 0) {
    kernel.LoadMappedData();
    for (int32_t f = 0; f < kernel.Length; ++f)
      for (int c = 0; c < kernel.Channels; ++c) kernel.SetValue(f, c, 1.0f);
    kernel.InvalidateCache();
    std::fill(k.begin(), k.end(), 1.0f);
    sum = static_cast<float>(kernel.Length);
  }
  return k;
}

void SmoothPass(std::vector<float>& buf, double riseSteps, double fallSteps) {
  TRiseFallSmoother s;
  SetupRiseFall(s, riseSteps, fallSteps);
  s.Level = buf.front();
  SmoothRiseFallBlock(s, buf.data(), static_cast<int32_t>(buf.size()));
}

}  // namespace

// ---- Decimation ----

void TCustomMEnvelope::Decimate(float tolerance, double startTime, double endTime) {
  if (Points.size() < 2) return;
  RemoveRedundantPoints();
  if (ThreadProgress.OnProgress) ThreadProgress.Caption = "Decimating envelope points...";
  if (startTime < 0) {
    startTime = 0;
    endTime = kFreeLength;
  }
  DecimatePass(kLineTolerance, 0, startTime, endTime);
  if (tolerance > kLineTolerance) DecimatePass(tolerance, 200, startTime, endTime);
}

// Runs of points that a straight line from the last kept point (the anchor) to the point
// after the run reproduces are removed; runs of about sqrt(n) points are tried first, then
// of sqrt of that, then single points. Absolute times are kept in double precision.
void TCustomMEnvelope::DecimatePass(float tolerance, double areaFactor, double startTime, double endTime) {
  const int32_t count = static_cast<int32_t>(Points.size());
  if (count < 3) return;
  // Every entry is written before it is read: no need to clear it.
  const std::unique_ptr<double[]> times(new double[static_cast<size_t>(count)]);
  double* const t = times.get();
  double sum = 0;
  for (int32_t k = 0; k < count; ++k) t[k] = sum += Points[k].TimeOffset;
  auto v = [this](int32_t k) { return Points[k].Value; };  // values do not change in a pass
  const int32_t block = std::max<int32_t>(16, static_cast<int32_t>(std::lround(std::sqrt(double(count)))));
  const int32_t shortBlock = static_cast<int32_t>(std::lround(std::sqrt(double(block))));
  const int32_t h = count - 1;

  // Points that may go: inside the time range, unprotected, and on no bend (removing a point
  // on either side of a bend would straighten it). The last point always stays.
  auto mayGo = [&](int32_t k) {
    return k < h && t[k] >= startTime && t[k] <= endTime && !IsPointProtected(k) && IsStraightSegment(Points[k]) &&
           IsStraightSegment(Points[k + 1]);
  };
  // The first index from i on that must stay; i only grows, so the scan never goes back.
  int32_t fixedFrom = 1;
  // The last index from i on (at most i + block - 1) of points that may go.
  auto runEnd = [&](int32_t i) {
    if (fixedFrom < i) fixedFrom = i;
    while (fixedFrom < i + block && mayGo(fixedFrom)) ++fixedFrom;
    return std::min(i + block - 1, fixedFrom - 1);
  };
  auto removable = [&](int32_t a, int32_t j, int32_t e) {
    if (j > e) return false;
    if (t[j + 1] <= t[a]) return true;
    const double slope = (double(v(j + 1)) - v(a)) / (t[j + 1] - t[a]);
    // Newest points first: a run that fails usually fails there.
    for (int32_t k = j; k > a; --k) {
      const double err = std::fabs(v(a) + (t[k] - t[a]) * slope - v(k));
      if (err >= tolerance) return false;
      if (areaFactor > 0 && err * (t[k + 1] - t[k - 1]) * areaFactor >= tolerance) return false;
    }
    return true;
  };

  // Removed points are marked in their curve type, which the pass no longer reads.
  int32_t anchor = 0, i = 1;
  while (i < h) {
    const int32_t e = runEnd(i);
    int32_t run = 0;
    for (int32_t len : {block, shortBlock, 1}) {
      if (removable(anchor, i + len - 1, e)) {
        run = len;
        break;
      }
    }
    const int32_t before = i;
    if (run > 0) {
      for (int32_t k = i; k < i + run; ++k) Points[k].CurveType = kCurveRemoved;
      i += run;
    } else {
      anchor = i++;
    }
    if (before / 1024 != i / 1024) DoProgress(this, i, h - 1);
  }
  PackAtTimes(t);
}

// Packs the points marked for removal; kept points get their offsets from the exact absolute
// times, removed ones carry nothing forward.
void TCustomMEnvelope::PackAtTimes(const double* t) {
  double previous = 0;
  for (size_t k = 0; k < Points.size(); ++k) {
    if (Points[k].CurveType == kCurveRemoved) {
      Points[k].TimeOffset = 0;
      continue;
    }
    Points[k].TimeOffset = static_cast<float>(t[k] - previous);
    previous = t[k];
  }
  PackPoints();
}

// ---- Building from a sample ----

void TCustomMEnvelope::AppendSampleLevels(TWAVSample& sample, int32_t options, double riseMs, double fallMs) {
  const int32_t n = std::min(sample.Length, kMaxLevelPoints);
  double step = 2 / sample.SampleRate;
  const bool hasTempo = sample.Tempo > 0;
  if (hasTempo) {
    SyncFlags |= kSyncTempo | kSyncGlobal;
    step = sample.Tempo / (sample.SampleRate * 60);
  }
  TRiseFallSmoother smoothers[3];
  const double root3 = std::sqrt(3.0);
  for (TRiseFallSmoother& s : smoothers)
    SetupRiseFall(s, sample.MsToSamples(riseMs) / root3, sample.MsToSamples(fallMs) / root3);
  const bool bipolar = options & 2;
  double fallFrames = sample.MsToSamples(fallMs);
  if (!(fallFrames > 0)) fallFrames = 0;
  fallFrames = std::min(fallFrames, double(kMaxLevelPoints));
  const int32_t tail = !hasTempo && Length == kFreeLength ? static_cast<int32_t>(std::lround(fallFrames)) + 1 : 0;
  Points.reserve(Points.size() + static_cast<size_t>(n) + static_cast<size_t>(std::max(tail, 0)));

  float peak = 0;
  std::vector<float> frames(static_cast<size_t>(std::min(n, kMappedBlockFrames)));
  TWAVMappedView view;
  for (int32_t first = 0; first < n; first += kMappedBlockFrames) {
    const int32_t last = std::min(first + kMappedBlockFrames, n) - 1;
    std::fill(frames.begin(), frames.end(), 0.0f);
    sample.GetMappedFramesAs(view, frames.data(), first, last, kSampleFloat32, 1);
    for (int32_t f = first; f <= last; ++f) {
      const float x = frames[f - first];
      double y = bipolar ? (double(x) + 1) * 0.5 : std::fabs(x);
      for (TRiseFallSmoother& s : smoothers) {
        if (f == 0) {
          s.Level = y;
          s.LevelR = 0;
        } else {
          y = SmoothRiseFall(s, y);
        }
      }
      AddPoint(f == 0 ? 0 : step, static_cast<float>(y), 0);
      peak = std::max(peak, static_cast<float>(y));
      if ((f & 1023) == 0) DoProgress(this, f, n);
    }
  }
  ReleaseMappedView(view);
  for (int32_t k = 0; k < tail; ++k) {
    double y = 0;
    for (TRiseFallSmoother& s : smoothers) y = SmoothRiseFall(s, y);
    AddPoint(step, static_cast<float>(y), 0);
  }
  if (peak > 0 && (!(options & 1) || peak > 1))
    for (TMEnvPoint& p : Points) p.Value *= 1 / peak;
}

void TCustomMEnvelope::BuildFromSample(TWAVSample& sample, int32_t options, double riseMs, double fallMs) {
  if (sample.Length <= 0) return;
  Reset();
  ClearPoints();
  DoProgressText(this, "Computing envelope...", 0, 0);
  AppendSampleLevels(sample, options, riseMs, fallMs);
  Decimate(kBuildTolerance, -1, -1);
  if (options & 4)
    for (TMEnvPoint& p : Points) p.CurveType = kCurveSmooth;
  FitToLength();
  if (SyncFlags & kSyncTempo) SetLoop(0, LastIndex());
  else SetLoop(-1, -1);
  Recalculate();
}

// ---- Filtering ----

// The h + 1 absolute values of the curve at steps of s, with lead copies of the first in front
// and trail copies of the last (0 after a free end) behind.
std::vector<float> TCustomMEnvelope::SampleGrid(int32_t h, double s, int32_t lead, int32_t trail) const {
  std::vector<float> buf(static_cast<size_t>(lead) + h + 1 + trail);
  TMEnvPlayState state;
  InitRenderState(state);
  for (int32_t i = 0; i <= h; ++i) {
    buf[lead + i] = static_cast<float>(state.Value + Center);
    AdvanceState(state, s);
  }
  std::fill(buf.begin(), buf.begin() + lead, buf[lead]);
  std::fill(buf.begin() + lead + h + 1, buf.end(), Length == kFreeLength ? 0.0f : buf[lead + h]);
  return buf;
}

// New points from the grid values after the first `drop`; the old points' arpeggiator breaks
// and the markers (indices of old points) go to the points at their old times.
void TCustomMEnvelope::ReplaceByGrid(const std::vector<float>& buf, size_t drop, double s, const int32_t markers[3]) {
  const TMEnvPoints old = std::move(Points);
  std::vector<double> oldTimes(old.size());
  double oldTime = 0;
  for (size_t i = 0; i < old.size(); ++i) oldTimes[i] = oldTime += old[i].TimeOffset;

  Points.clear();
  Points.reserve(buf.size() - drop);
  for (size_t i = drop; i < buf.size(); ++i) AddPoint(i == drop ? 0 : s, buf[i], 0);
  Recalculate();
  TrimToLength();

  for (size_t i = 0; i < old.size(); ++i)
    if (old[i].ArpBreak) {
      const int32_t k = SplitAt(oldTimes[i]);
      if (IsPoint(k)) Points[k].ArpBreak = old[i].ArpBreak;
    }
  int32_t* const targets[3] = {&DecayPoint, &LoopStartPoint, &SustainPoint};
  for (int32_t j = 0; j < 3; ++j)
    if (markers[j] >= 0 && markers[j] < static_cast<int32_t>(old.size())) *targets[j] = SplitAt(oldTimes[markers[j]]);
}

void TCustomMEnvelope::FilterCurve(bool useKernel, TWAVSample* kernel, double riseSteps, double riseForward,
                                   double fallSteps, double fallForward, double shiftSteps, float tolerance) {
  if (Points.size() < 2) return;
  RemoveRedundantPoints();
  const int32_t markers[3] = {DecayPoint, LoopStartPoint, SustainPoint};
  ClearMarkers();
  double s = FilterStepMs * 0.001;
  const double total = GetLength();
  const double grid = s > 0 ? std::nearbyint(total / s) : 0;
  if (!(grid >= 1) || grid > kMaxFilterSteps) {
    DecayPoint = markers[0];
    LoopStartPoint = markers[1];
    SustainPoint = markers[2];
    return;
  }
  const int32_t h = static_cast<int32_t>(grid);
  s = total / h;
  if (kernel && kernel->Length <= 0) kernel = nullptr;
  if (kernel) riseSteps = fallSteps = kernel->Length;
  // Step counts beyond the largest grid are as good as infinite.
  auto steps = [](double x, double low) {
    return static_cast<int32_t>(std::nearbyint(x >= low ? std::min(x, double(kMaxFilterSteps)) : low));
  };
  const int32_t m = steps(shiftSteps, -kMaxFilterSteps);
  int32_t lead = std::max(steps(riseSteps, 0), std::abs(m));
  const int32_t trail = std::max(steps(fallSteps, 0), std::abs(m));

  std::vector<float> buf = SampleGrid(h, s, lead, trail);
  if (useKernel && kernel) {
    float w = 0;
    const std::vector<float> k = KernelValues(*kernel, w);
    buf = Convolve(buf, k);
    for (float& x : buf) x *= 1 / w;
    lead += kernel->Length / 2;
  } else {
    SmoothPass(buf, riseSteps * riseForward, fallSteps * fallForward);
    std::reverse(buf.begin(), buf.end());
    SmoothPass(buf, fallSteps * (1 - fallForward), riseSteps * (1 - riseForward));
    std::reverse(buf.begin(), buf.end());
  }

  const size_t drop = std::min(buf.size(), static_cast<size_t>(std::max(lead - m, 0)));
  ReplaceByGrid(buf, drop, s, markers);
  Recalculate();
  Decimate(tolerance, -1, -1);
}

}  // namespace kw
