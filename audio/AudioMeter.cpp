/*
 * Measures stereo peaks in fixed steps of frames and publishes them for display. ProcessAudioMeter
 * gathers maxima in Peaks; at the end of each step EndMeterStep applies hold and release, stores
 * the results in the atomic Levels and, if there is a history, in its ring. SetupAudioMeter has to
 * run first, since it sets the step length and the fall rates.
 */
#include "audio/AudioMeter.h"

#include <algorithm>
#include <cmath>

#include "audio/AudioRenderer.h"
#include "audio/DSP_IPP.h"
#include "audio/MixRoutines.h"

namespace kw {

void SetupAudioMeter(TAudioMeter& m, const TAudioRenderer& renderer, float stepMs, float releaseMs,
                     float holdMs) {
  const double rate = renderer.SampleRate;
  m.StepFrames = std::max<int32_t>(1, int32_t(std::nearbyint(stepMs * 0.001 * rate)));
  m.FramesLeft = m.StepFrames;
  // The release falls to 1% over releaseMs: steps of 10 ms and a release of 1000 ms give
  // 0.01^0.01, about 0.955 per step. A hold of 500 ms gives a HoldStep of -0.02, so the counter
  // goes from 1 to 0 in 50 steps.
  const double releaseFrames = releaseMs * 0.001 * rate, holdFrames = holdMs * 0.001 * rate;
  // Times of 0 (or less) release at once and hold for one step.
  m.ReleaseCoef = releaseFrames > 0 ? float(std::pow(0.01, m.StepFrames / releaseFrames)) : 0.0f;
  m.HoldStep = holdFrames > 0 ? float(-m.StepFrames / holdFrames) : -1.0f;
  m.FallAccel = std::sqrt(std::max(stepMs, 0.0f)) * 0.0025f;
  ResetAudioMeter(m);
}

void SetAudioMeterHistory(TAudioMeter& m, int32_t n) {
  n = std::max(n, 0);
  // Length 0 marks the history as absent during the exchange; the new length is stored last, after
  // the array and indexes it covers. The old array is freed here, so nobody may still be reading
  // it.
  m.HistoryLength.store(0, std::memory_order_release);
  m.History.reset(n > 0 ? new TAudioMeterPair[n] : nullptr);
  m.HistoryIndex.store(0, std::memory_order_relaxed);
  m.HistoryMark.store(0, std::memory_order_relaxed);
  m.HistoryLength.store(n, std::memory_order_release);
}

void ResetAudioMeter(TAudioMeter& m) {
  std::fill(std::begin(m.Peaks), std::end(m.Peaks), 0.0f);
  for (auto& level : m.Levels) level.store(0, std::memory_order_relaxed);
  std::fill(std::begin(m.Spare), std::end(m.Spare), 0.0f);
  m.HoldCounters[0] = m.HoldCounters[1] = 0;
  const int32_t len = m.HistoryLength.load(std::memory_order_relaxed);
  if (len > 0) {
    m.HistoryIndex.store(0, std::memory_order_relaxed);
    m.HistoryMark.store(0, std::memory_order_release);
    for (int32_t i = 0; i < len; ++i) {
      m.History[i].L.store(0, std::memory_order_relaxed);
      m.History[i].R.store(0, std::memory_order_relaxed);
    }
  }
}

namespace {

// The end of a meter step: history, hold logic, displayed levels, release.
void EndMeterStep(TAudioMeter& m) {
  m.FramesLeft = m.StepFrames;
  const int32_t len = m.HistoryLength.load(std::memory_order_relaxed);
  if (len > 0) {
    // The index moves before the write, so HistoryIndex names the newest entry.
    const int32_t at = (m.HistoryIndex.load(std::memory_order_relaxed) + 1) % len;
    m.History[at].L.store(m.Peaks[2], std::memory_order_relaxed);
    m.History[at].R.store(m.Peaks[3], std::memory_order_relaxed);
    m.HistoryIndex.store(at, std::memory_order_release);
  }
  float fall[2];
  for (int side = 0; side < 2; ++side) {
    float& stepMax = m.Peaks[2 + side];
    const float hold = m.Levels[2 + side].load(std::memory_order_relaxed);
    // Neither value is negative, so their bit patterns order as the numbers do.
    if (FloatBits(stepMax) >= FloatBits(hold))
      m.HoldCounters[side] = 1.0f;  // a new maximum: hold it again
    else
      stepMax = hold;
    // The hold falls once its counter is below 0, faster the longer it has been.
    fall[side] = std::min(m.HoldCounters[side] * m.FallAccel, 0.0f);
    m.HoldCounters[side] += m.HoldStep;
  }
  // The lowered hold is read back from Levels in the next step, so the falls add up.
  const float levels[4] = {m.Peaks[0], m.Peaks[1], m.Peaks[2] + fall[0], m.Peaks[3] + fall[1]};
  for (int i = 0; i < 4; ++i) m.Levels[i].store(std::max(levels[i], 0.0f), std::memory_order_relaxed);
  m.Peaks[0] *= m.ReleaseCoef;
  m.Peaks[1] *= m.ReleaseCoef;
  m.Peaks[2] = m.Peaks[3] = 0;
}

}  // namespace

// Null frames count as silence: time passes and the levels fall. Steps may span calls: with
// 441-frame steps, a first block of 1024 splits into 441, 441 and 142, leaving 299 for the next
// call.
void ProcessAudioMeter(TAudioMeter& m, const float* frames, int32_t n) {
  while (n > 0) {
    const int32_t c = std::min(n, m.FramesLeft);
    if (frames) {
      float left = 0, right = 0;
      StereoPeak(frames, c, left, right);
      m.Peaks[0] = std::max(m.Peaks[0], left);
      m.Peaks[1] = std::max(m.Peaks[1], right);
      m.Peaks[2] = std::max(m.Peaks[2], left);
      m.Peaks[3] = std::max(m.Peaks[3], right);
      frames += 2 * c;
    }
    n -= c;
    m.FramesLeft -= c;
    if (m.FramesLeft <= 0) EndMeterStep(m);
  }
}

void GetAudioMeterLevels(const TAudioMeter& m, float levels[4]) {
  for (int i = 0; i < 4; ++i) levels[i] = m.Levels[i].load(std::memory_order_relaxed);
}

// Maps 0 to 0 and top to 1 by ln(1 + v) / ln(1 + top): with top 3, a value of 1 becomes 0.5. top
// must be above 0, and work needs room for n floats.
void LogCompress(float* values, float* work, int32_t n, float top, int32_t accuracy) {
  if (n < 1) return;
  ippsAddC_32f_I(1.0f, values, n);
  auto* ln = accuracy == 11 ? ippsLn_32f_A11 : accuracy == 21 ? ippsLn_32f_A21 : ippsLn_32f_A24;
  ln(values, work, n);
  ippsMulC_32f(work, float(1 / std::log1p(double(top))), values, n);
}

}  // namespace kw
