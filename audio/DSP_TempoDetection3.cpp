/*
 * Finds a tempo by turning the sound into a curve of spectral energy and measuring how well evenly
 * spaced beat grids hit its peaks. Detect runs the steps in a fixed order, each working on the
 * Envelope the one before left: build, adapt, search. Search ranks its candidates by ScoreTempo
 * and leaves BestTempo and BestPhase, which Apply later writes into Source. The sample given to
 * Detect must therefore still exist when Apply is called.
 */
#include "audio/DSP_TempoDetection3.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "audio/Biquad.h"
#include "audio/DSP_FFT.h"
#include "audio/DSP_Smoothing.h"
#include "audio/SampleProcs.h"
#include "core/AllTools.h"

namespace kw {

namespace {

constexpr int32_t kFFTOrder = 7;
constexpr int32_t kFFTSize = 1 << kFFTOrder;
// Must equal 44100 / Decimation: the smoothing times and the fine search steps use this constant,
// while ScoreTempo uses the envelope's own rate.
constexpr double kEnvelopeRate = 4410;

std::string General(double v) {
  char text[40];
  // Fifteen significant digits hide the binary rounding of the tempo steps, so 50 + 0.01 shows as
  // 50.01.
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

// "Favorite: <best>BPM / testing <bpm>BPM", where the thread shows progress.
void SearchProgress(void* sender, double best, double bpm, int32_t position, int32_t total) {
  if (!ThreadProgress.OnProgress) return;
  ThreadProgress.Caption = "Favorite: " + General(best) + "BPM / testing " + General(bpm) + "BPM";
  DoProgress(sender, position, total);
}

// Score starts at -1, so a score of 0 is already accepted and Bpm is nonzero before Search divides
// by it, while the -1 of a negative phase can't win.
struct TBest {
  double Score = -1, Bpm = 0, Phase = 0;
  // A candidate wins only with a strictly greater score: the first of equals stays.
  void Offer(double score, double bpm, double phase) {
    if (score > Score) {
      Score = score;
      Bpm = bpm;
      Phase = phase;
    }
  }
};

}  // namespace

TTempoDetectorEx::TTempoDetectorEx() : Envelope(1, kSampleFloat32, 0, false) {
  Envelope.SetSampleRate(0, 44100.0 / Decimation);
}

void TTempoDetectorEx::Detect(TWAVSample* sample) {
  Source = sample;
  // Cleared before the length test, so a sample that is too short doesn't keep the result of an
  // earlier one.
  BestTempo = 0;
  BestPhase = 0;
  if (sample && sample->SamplesToMs(sample->Length) >= 1000) {
    BuildEnvelope();
    DoProgressText(this, "Adapting spectrum...", 0, 0);
    AdaptEnvelope();
    Search();
  }
  DoProgressText(this, "Done.", 0, 0);
}

void TTempoDetectorEx::BuildEnvelope() {
  TFFT fft;
  fft.Init(kFFTOrder, kFFTSingle, 0, kFFTNoScaling);
  fft.SetWorkBufferSize(fft.GetWorkSize());
  FFTSize = kFFTSize;
  TWAVSample copy;
  copy.CopyFrom(*Source, kCopyEverything);
  copy.ConvertFormat(1, kSampleFloat32, false, false);
  ThreadProgress.Caption = "Resampling...";
  copy.SetSampleRate(1, 44100);
  // Short material is looped to about ten seconds.
  const double ms = copy.SamplesToMs(copy.Length);
  const int32_t length = copy.Length;
  if (ms < 10000 && length > 0) {
    // The count is rounded and comes on top of the original: 3 s gives 10000 / 3000, rounded to 3,
    // so three more copies and 12 s in all. The length is taken before the loop because copy grows
    // with each paste.
    for (int32_t k = RoundClampInt32(10000 / ms); k > 0; --k) {
      int32_t first = copy.Length, last = copy.Length + length - 1;
      copy.PasteFrom(copy, 0, false, 0, first, last);
    }
  }
  // Half a window of silence (64 frames) in front centres window c on frame c * 10 of the sound,
  // so envelope positions need no correction for the window length.
  copy.InsertSilence(0, kFFTSize / 2 - 1);
  std::vector<float> window(kFFTSize);
  MakeWindow(window.data(), kFFTSize, wkKaiser, 16.0f);
  const int32_t count = copy.Length / Decimation;
  Envelope.SetLength(count, false);
  // The last windows reach up to 118 frames past the copy: they read silence there.
  copy.InsertSilence(copy.Length, copy.Length + kFFTSize - Decimation);
  const int32_t top = RoundClampInt32(kFFTSize / 2 * 32000.0 / 44100);
  ThreadProgress.Caption = "Building spectrum...";
  const auto* x = reinterpret_cast<const float*>(copy.Data);
  auto* env = reinterpret_cast<float*>(Envelope.Data);
  const bool report = static_cast<bool>(ThreadProgress.OnProgress);
  float windowed[kFFTSize], spectrum[kFFTSize];
  for (int32_t c = 0; c < count && x; ++c) {
    const float* frames = x + size_t(c) * Decimation;
    for (int i = 0; i < kFFTSize; ++i) windowed[i] = frames[i] * window[size_t(i)];
    fft.Forward(windowed, spectrum);
    double sum = 0;
    // The bins lie 44100 / 128, about 344.5 Hz, apart. With top = 46 the sum covers bins 2 to 44,
    // roughly 689 to 15159 Hz; bin k has its real part at 2k - 1 and its imaginary part at 2k.
    for (int32_t k = 2; k <= top - 2; ++k) {
      const double re = spectrum[2 * k - 1], im = spectrum[2 * k];
      sum += re * re + im * im;
    }
    env[c] = static_cast<float>(std::sqrt(sum));
    if (report) DoProgress(this, c, count);
  }
}

void TTempoDetectorEx::AdaptEnvelope() {
  const int32_t n = Envelope.Length;
  auto* v = reinterpret_cast<float*>(Envelope.Data);
  if (n < 1 || !v) return;
  // A high-pass at 0.25 radians per step, Q 0.1.
  TBiquad filter;
  filter.FilterType = btHighPass;
  SetBiquadCoefs(filter, 0, std::sin(0.25) / 0.2, std::sin(0.25), std::cos(0.25));
  TBiquadState state;
  BiquadMono(filter, state, v, v, n);
  // Only the positive half of the filtered curve is kept, so drops in energy add nothing to a
  // beat's score.
  for (int32_t i = 0; i < n; ++i) v[i] = std::max(v[i], 0.0f);
  // Peak follower: instant rise, 10 ms fall.
  TRiseFallSmoother smoother;
  SetupRiseFall(smoother, 0, kEnvelopeRate / 100);
  for (int pass = 0; pass < 4; ++pass) {
    // Each pass starts from zero again, not from the level at the end of the curve.
    smoother.Level = smoother.LevelR = 0;
    SmoothRiseFallBlock(smoother, v, n);
  }
  for (int32_t i = 0; i < n; ++i) v[i] *= 1000;
  // Divided by its own peak level, which falls back over about ten seconds.
  std::vector<float> gain(static_cast<size_t>(n));
  // The floor of 1 keeps near silence from being blown up: a value of 250 gets the gain 0.004 and
  // comes out near 1, while 0.4 gets the gain 1 and stays 0.4.
  for (int32_t i = 0; i < n; ++i) gain[size_t(i)] = 1 / std::max(v[i], 1.0f);
  SetupRiseFall(smoother, kEnvelopeRate * 10, 0);
  for (int pass = 0; pass < 4; ++pass) {
    // Starts above the largest possible gain of 1, so the instant fall takes the first value at
    // once and no slow rise from zero mutes the beginning.
    smoother.Level = 1000.0;
    smoother.LevelR = 0;
    SmoothRiseFallBlock(smoother, gain.data(), n);
  }
  for (int32_t i = 0; i < n; ++i) v[i] *= gain[size_t(i)];
}

double TTempoDetectorEx::ScoreTempo(double bpm, double phase) const {
  if (phase < 0) return -1.0;
  // Envelope steps per beat: 4410 * 60 / 60 = 4410 at 60 BPM, so a phase of 0.5 starts at step
  // 2205. The start is rounded to a whole step, but the advance keeps the fraction of the beat
  // length, so the grid doesn't drift over a long sample.
  const double beat = Envelope.SampleRate * 60 / bpm;
  const auto* v = reinterpret_cast<const float*>(Envelope.Data);
  TFixedPos pos;
  pos.Int = RoundClampInt32(phase * beat);
  FixedPosSetStep(pos, beat);
  float sum = 0;
  int32_t count = 0;
  for (; pos.Int >= 0 && pos.Int < Envelope.Length - 1; FixedPosAdvance(pos)) {
    sum += v[pos.Int];
    ++count;
  }
  // Dividing by the number of hits lets slow and fast grids compete fairly; a grid without hits
  // scores 0.
  return sum / double(std::max(count, 1));
}

void TTempoDetectorEx::Search() {
  TBest best;
  for (int32_t k = 0; k <= 5000; ++k) {
    const double bpm = 50 + 0.01 * k;
    for (int32_t j = 0; j < 192; ++j) best.Offer(ScoreTempo(bpm, j / 192.0), bpm, j / 192.0);
    SearchProgress(this, best.Bpm, bpm, k, 5000);
  }
  // Finer steps around the coarse best: a thousandth of a BPM, 1/192 beat divided by the
  // envelope frames per 1/192 beat.
  const double b0 = best.Bpm, p0 = best.Phase;
  // At 50 BPM this is 27.56 steps, so r = 28 and one phase step is exactly one envelope step,
  // which covers the gap to the neighbouring coarse phases. Phases that fall below zero are turned
  // down by ScoreTempo.
  const double frames = kEnvelopeRate * 60 / b0 / 192;
  const double step = (1.0 / 192) / frames;
  const int32_t r = RoundClampInt32(frames);
  for (int32_t m = -9; m <= 9; ++m) {
    const double bpm = b0 + m / 1000.0;
    for (int32_t j = -r; j <= r; ++j) best.Offer(ScoreTempo(bpm, p0 + j * step), bpm, p0 + j * step);
    SearchProgress(this, best.Bpm, bpm, m + 9, 18);
  }
  DoProgressText(this, "Finalizing...", 0, 0);
  // Doubling tempo and phase together keeps the start time and adds the points halfway between
  // beats. With a best score of 0.9 and nothing halfway, the mean drops to about 0.45 and the
  // tempo stays; it doubles once the halfway points average more than about a third of the beats.
  if (ScoreTempo(2 * best.Bpm, 2 * best.Phase) > best.Score * 0.6666666666666666) {
    best.Bpm *= 2;
    best.Phase *= 2;
  }
  // The downbeat: the strongest beat of a four-beat bar, the bar taken as one beat.
  TBest bar;
  const double base = best.Phase;
  for (int32_t t = 0; t < 4; ++t) {
    const double ph = t + base;
    // A quarter of the tempo and of the phase hits every fourth beat from the same start time:
    // beat 1.5 at 120 BPM and 0.375 at 30 BPM are both 0.75 s.
    bar.Offer(ScoreTempo(best.Bpm * 0.25, ph * 0.25), best.Bpm, ph);
  }
  BestTempo = best.Bpm;
  BestPhase = bar.Phase;
  Envelope.Tempo = BestTempo;
}

void TTempoDetectorEx::Apply() {
  if (!Source) return;
  TWAVSample& s = *Source;
  s.Tempo = BestTempo;
  s.TempoSync = true;
  s.TempoAuto = false;
  s.ClearRegions(1u << kRegionDownbeat);
  // Ten seconds is also the limit below which BuildEnvelope loops the material.
  if (BestPhase > 0 && s.SamplesToMs(s.Length) >= 10000)
    s.SetDownbeat(std::clamp(RoundClampInt32(s.BeatsToSamples(120, BestPhase)), 0, s.Length - 1));
}

}  // namespace kw
