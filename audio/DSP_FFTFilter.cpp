/*
 * Filters a range of a target sample with an impulse by fast convolution. The impulse is a given
 * sample, is built from a frequency response, or is noise; each setter first resets the options
 * and then sets the latency that aligns the result. Process brings both samples to one rate and
 * format, adjusts the caller's range to match, and fills Output, whose frame 0 belongs to the
 * range's first frame. Mix then scales Output and writes it over the range, and MixTail adds what
 * rings on after it, so they run in that order on the adjusted range.
 */
#include "audio/DSP_FFTFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "audio/DSP_IPP.h"
#include "audio/MixRoutines.h"
#include "audio/SampleProcs.h"
#include "core/AllTools.h"
#include "core/DebugLog.h"

namespace kw {

namespace {

// Float arrays aligned for the transforms.
struct TAlignedFloats {
  explicit TAlignedFloats(size_t n) : Data(static_cast<float*>(std::aligned_alloc(64, (n * 4 + 63) / 64 * 64))) {
    if (!Data) throw std::bad_alloc();
  }
  ~TAlignedFloats() { std::free(Data); }
  TAlignedFloats(const TAlignedFloats&) = delete;
  TAlignedFloats& operator=(const TAlignedFloats&) = delete;
  float* Data;
};

std::string RateText(double rate) { return std::to_string(std::lrint(rate)) + "Hz"; }

// Replaces the sample's frames by n mono floats at the rate.
void SetMonoFloatFrames(TWAVSample& s, std::vector<float>& values, double rate) {
  s.FreeData(true);
  s.SetFormatInfo(1, kSampleFloat32);
  s.SetSampleRate(0, rate);
  // At least one value is requested, since malloc(0) may return null and would look like a
  // failure.
  auto* data = static_cast<float*>(std::malloc(std::max<size_t>(values.size(), 1) * 4));
  if (!data) throw std::bad_alloc();
  std::copy(values.begin(), values.end(), data);
  s.AttachData(data, int32_t(values.size()));
}

float* FloatFrames(TWAVSample& s, int32_t frame) { return reinterpret_cast<float*>(s.GetFramePtr(frame)); }

}  // namespace

TFFTFilter::TFFTFilter() { Reset(); }

// Each setter calls this first, so levels and flags the caller wants changed must be set after the
// impulse. Target, Impulse, Output and PeakLimit are kept.
void TFFTFilter::Reset() {
  Latency = 0;
  ImpulseStart = 0;
  DryLevel = 0;
  WetLevel = 1;
  Gain = 1;
  AddTail = true;
  ClearBefore = true;
  ClearAfter = true;
  Mode = 0;
}

void TFFTFilter::SetImpulse(TWAVSample& sample, int32_t mode) {
  Reset();
  Mode = mode;
  Impulse.CopyFrom(sample, kCopyEverything);
  PrepareImpulse();
  // Process drops the first Length - 1 values of each block; starting this much early makes Output
  // begin at the range's first frame with the impulse's trimmed lead-in still counted as delay.
  // 1000 frames with ImpulseStart 20 give 1019, which is also the length of the tail.
  Latency = ImpulseStart + Impulse.Length - 1;
}

void TFFTFilter::PrepareImpulse() {
  Impulse.ConvertFormat(Impulse.Channels, kSampleFloat32, false, false);
  const double targetRate = Target ? Target->SampleRate : Impulse.SampleRate;
  // The higher rate wins, so neither sample loses bandwidth; MatchRates later raises the target in
  // the same way.
  const double rate = std::max(Impulse.SampleRate, targetRate);
  // Taken before the resampling changes Impulse.SampleRate: 22050 brought to 44100 gives 0.5.
  Gain = float(Impulse.SampleRate / rate);
  ThreadProgress.Caption = CaptionPrefix + "Resampling to " + RateText(rate);
  Impulse.SetSampleRate(9, rate);
  DoProgressText(this, CaptionPrefix + "Computing impulse...", 0, 0);
  int32_t first = 0, last = Impulse.Length - 1;
  ImpulseStart = Impulse.TrimSilence(first, last, 0);
  double s = 0;
  for (int c = 0; c < Impulse.Channels; ++c) {
    double sum = 0;
    for (int32_t f = 0; f < Impulse.Length; ++f) {
      const double v = FloatFrames(Impulse, f)[c];
      sum += Mode == 1 ? v : v * v;
    }
    // The loudest channel sets one gain for all, which keeps the balance between channels. At
    // equal rates, values 0.6 and 0.8 give a root energy of 1 and gain 1, or in mode 1 a sum of
    // 1.4 and gain 0.71.
    s = std::max(s, sum);
  }
  if (Mode != 1) s = std::sqrt(s);
  // An impulse of zeros, or a mode 1 sum that is not positive, leaves s at 0 and takes gain 1.
  Gain = s > 0 ? float(std::sqrt(double(Gain)) / s) : 1.0f;
}

void TFFTFilter::SetResponse(TWAVSample& response, bool smooth) {
  Reset();
  if (response.IsEmpty() || !response.LoadMappedData()) return;
  // Changes the caller's sample in place. SmoothSample comes back to SetResponse with smooth off,
  // so the recursion ends there.
  if (smooth) SmoothSample(response, 0.0078125);
  const int32_t a = CeilLog2(uint32_t(std::max(response.Length - 1, 1)));
  // Worker threads run this: the complaint goes to the debug log, and the rows the response
  // lacks read as 0.
  if ((int64_t(1) << a) != int64_t(response.Length) - 1) AddDebugLogLine("Wrong EQ length.");
  // Rows run from 0 to half the sample rate, so 513 rows (a = 9) make an impulse of 1024 frames.
  // Channel 0 is the magnitude and channel 1, if there are two, the phase in radians.
  const int32_t l = 1 << (a + 1);
  TFFT fft;
  if (!fft.Init(a + 1, kFFTSingle, 2, kFFTDivInverse)) return;
  TAlignedFloats q{size_t(l)};
  std::fill(q.Data, q.Data + l, 0.0f);
  for (int32_t r = 0; r <= l / 2; ++r) {
    const bool inside = r < response.Length;
    const double m = inside ? response.GetValue(r, 0) : 0;
    const double p = inside && response.Channels == 2 ? response.GetValue(r, 1) : 0;
    if (r == 0) {
      q.Data[0] = float(m);
    } else if (r == l / 2) {
      q.Data[l - 1] = float(m);
    } else {
      // Magnitude and phase become real and imaginary parts in the packed layout; the first and
      // last rows have room for a real part only, so their phase is not used.
      q.Data[2 * r - 1] = float(m * std::cos(p));
      q.Data[2 * r] = float(m * std::sin(p));
    }
  }
  fft.SetWorkBufferSize(fft.GetWorkSize());
  fft.Inverse(q.Data, q.Data);
  // Centred on frame L/2 and tapered by a Hann window without its two end zeros.
  std::vector<float> window(static_cast<size_t>(l) + 2), h(static_cast<size_t>(l));
  MakeWindow(window.data(), l + 2, wkHann, 0);
  // The inverse puts time 0 at frame 0 and negative times at the end; the rotation moves time 0 to
  // o = l / 2.
  for (int32_t o = 0; o < l; ++o) h[o] = q.Data[(o + l / 2) % l] * window[o + 1];
  // The rows are spread over the target's bandwidth when there is a target, so it must be set
  // before this call.
  SetMonoFloatFrames(Impulse, h, Target ? Target->SampleRate : response.SampleRate);
  // Makes Output start at the centre of the impulse, so that the filter adds no delay: for 1024
  // frames the latency is 511, and 1023 - 511 = 512.
  Latency = (l - 1) / 2;
  // Frames around the range feed the filter, so its edges see the real neighbours instead of
  // silence, and MixTail does nothing.
  AddTail = ClearBefore = ClearAfter = false;
}

void TFFTFilter::SetNoiseImpulse(int32_t length, int32_t seed) {
  Reset();
  DoProgressText(this, CaptionPrefix + "Computing impulse...", 0, 0);
  length = std::max(length, 1);
  Impulse.FreeData(true);
  Impulse.SetFormatInfo(Target ? Target->Channels : 1, kSampleFloat32);
  Impulse.SetSampleRate(0, Target ? Target->SampleRate : 44100);
  if (!Impulse.SetLength(length, true)) throw std::bad_alloc();
  Impulse.FillNoise(0, length - 1, seed, true, 1);
  PrepareImpulse();
  Latency = (length - 1) / 2 + ImpulseStart;
  AddTail = false;
  // Set after PrepareImpulse, which ran with mode 0; it makes Mix match the loudness of the range
  // instead of using Gain.
  Mode = 2;
}

void TFFTFilter::MatchRates(int32_t& first, int32_t& last) {
  if (Impulse.IsEmpty() || !Target) return;
  Target->LoadMappedData();
  const double rate = std::max(Impulse.SampleRate, Target->SampleRate);
  // Computed before the resampling changes the target's rate. From 22050 to 44100 it is 2, and the
  // caller's frame 100 becomes 200.
  const double f = rate / Target->SampleRate;
  ThreadProgress.Caption = CaptionPrefix + "Resampling to " + RateText(rate);
  Target->ConvertFormat(std::max(Target->Channels, Impulse.Channels), kSampleFloat32, false, false);
  Target->SetSampleRate(9, rate);
  first = int32_t(std::nearbyint(first * f));
  last = int32_t(std::nearbyint(last * f));
  Target->ClampRange(first, last);
}

void TFFTFilter::Process(int32_t& first, int32_t& last) {
  if (Impulse.IsEmpty() || !Target) return;
  MatchRates(first, last);
  if (Target->IsEmpty()) return;
  ThreadProgress.Caption = CaptionPrefix + "Filtering...";
  const int32_t m = Impulse.Length;
  // Gives at least 32769 new frames per block, however long the impulse: m = 1000 gives order 16,
  // n = 65536 and block = 64537.
  const int32_t order = CeilLog2(uint32_t(m) + 32768);
  const int32_t n = 1 << order;
  const int32_t block = n - m + 1;
  // Only the inverse divides by N, so the product of the two unscaled spectra comes back as the
  // plain convolution.
  if (!FFT.Init(order, kFFTSingle, 2, kFFTDivInverse)) return;
  FFT.SetWorkBufferSize(FFT.GetWorkSize());
  const int channels = Target->Channels;
  // The impulse's spectrum per channel; a mono impulse serves both.
  std::vector<std::unique_ptr<TAlignedFloats>> h;
  for (int c = 0; c < Impulse.Channels; ++c) {
    h.push_back(std::make_unique<TAlignedFloats>(size_t(n)));
    float* hc = h.back()->Data;
    const float* impulse = FloatFrames(Impulse, 0) + c;
    for (int32_t i = 0; i < m; ++i) hc[i] = impulse[size_t(i) * Impulse.Channels];
    std::memset(hc + m, 0, size_t(n - m) * sizeof(float));
    FFT.Forward(hc, hc);
  }
  const int32_t start = first - Latency;
  const int32_t end = last - std::min(Latency, 0);
  // Rounded up to whole blocks because each pass writes a full one: 100000 frames at 64537 per
  // block need 2. The range from start to end includes the tail.
  const int64_t blocks = (int64_t(end) - start + block) / block;
  Output.FreeData(true);
  Output.SetFormatInfo(uint8_t(channels), kSampleFloat32);
  Output.SetSampleRate(0, Target->SampleRate);
  if (!Output.SetLength(int32_t(std::min<int64_t>(blocks * block, Output.MaxFrames())), true)) throw std::bad_alloc();
  TAlignedFloats y{size_t(n)};
  Peak = 0;
  for (int64_t pos = start; pos <= end && pos - start + block <= Output.Length; pos += block) {
    // The target frames pos .. pos + N - 1 that count; the others read as 0.
    int64_t lo = std::max<int64_t>(pos, ClearBefore ? first : 0);
    int64_t hi = std::min<int64_t>(pos + n, ClearAfter ? int64_t(last) + 1 : Target->Length);
    lo = std::max<int64_t>(lo, 0);
    hi = std::min<int64_t>(hi, Target->Length);
    for (int c = 0; c < channels; ++c) {
      if (lo < hi) {
        std::memset(y.Data, 0, size_t(lo - pos) * sizeof(float));
        const float* src = FloatFrames(*Target, int32_t(lo)) + c;
        float* dst = y.Data + (lo - pos);
        for (int64_t t = lo; t < hi; ++t, src += channels) *dst++ = *src;
        std::memset(dst, 0, size_t(pos + n - hi) * sizeof(float));
      } else {
        std::memset(y.Data, 0, size_t(n) * sizeof(float));
      }
      FFT.Forward(y.Data, y.Data);
      ippsMulPack_32f_I(h[std::min<size_t>(c, h.size() - 1)]->Data, y.Data, n);
      FFT.Inverse(y.Data, y.Data);
      float* out = FloatFrames(Output, int32_t(pos - start));
      // The first m - 1 values are mixed with samples wrapped round from the block's end, so they
      // are skipped; the next block starts `block` frames on and overlaps by m - 1.
      for (int32_t i = 0; i < block; ++i) out[size_t(i) * channels + c] = y.Data[m - 1 + i];
    }
    DoProgress(this, int32_t(pos - start), Output.Length);
    if (PeakLimit > 0) {
      float peak = 0;
      MonoPeak(FloatFrames(Output, int32_t(pos - start)), block * channels, peak);
      Peak = std::max(Peak, peak);
      // Reaching the limit ends the run early with Peak at -1; Output is then only partly filled.
      if (Peak >= PeakLimit) {
        Peak = -1;
        break;
      }
    }
  }
  // The limit doubles as the result: the measured peak, -1 after an early stop, or 0 if no limit
  // was set. Set it again before another run.
  PeakLimit = Peak;
  FFT.FreePlan();
}

void TFFTFilter::Mix(int32_t first, int32_t last) {
  if (Output.IsEmpty() || !Target || Target->IsEmpty()) return;
  DoProgressText(this, CaptionPrefix + "Mixing...", 0, 0);
  Target->ClampRange(first, last);
  last = std::min(last, first + Output.Length - 1);
  float g = WetLevel;
  if (Mode == 2) {
    // Both levels are measured before anything is written to the target, so the wet signal takes
    // on the loudness of the range it replaces.
    const float rt = Target->GetRMS(first, last), ro = Output.GetRMS(0, last - first);
    if (ro > 0) g *= rt / ro;
  } else {
    g *= Gain;
  }
  // The tail is scaled too, so that MixTail continues at the same level without a step.
  if (g != 1) Output.Amplify(0, last - first + (AddTail ? Latency : 0), g);
  const size_t values = size_t(last - first + 1) * Output.Channels;
  float* out = FloatFrames(Output, 0);
  // The dry signal is added into Output first, and the sum then overwrites the target.
  if (DryLevel != 0) MixRoutines.AddMono(FloatFrames(*Target, first), out, int32_t(values), DryLevel);
  std::memcpy(FloatFrames(*Target, first), out, values * sizeof(float));
  Target->InvalidateCache();
}

// Moves `last` to the end of the tail and lengthens the target with silence if it ends sooner.
// With first 0, last 999 and latency 1019, Output's frames from 1000 on are added to the target's
// from 1000 to 2018, over whatever sounds there.
void TFFTFilter::MixTail(int32_t first, int32_t& last) {
  if (Output.IsEmpty() || !AddTail || !Target || Target->IsEmpty()) return;
  Target->ClampRange(first, last);
  const int32_t b = last;
  last = b + Latency;
  if (last >= Target->Length) Target->InsertSilence(Target->Length, last);
  last = std::min(last, Target->Length - 1);
  const int32_t from = b - first + 1;
  const int32_t frames = std::min(last - b, Output.Length - from);
  if (frames > 0)
    ippsAdd_32f_I(FloatFrames(Output, from), FloatFrames(*Target, b + 1), frames * Target->Channels);
  Target->InvalidateCache();
}

void TFFTFilter::SmoothSample(TWAVSample& sample, double width) {
  if (sample.IsEmpty() || !sample.LoadMappedData()) return;
  const double w = std::max(width, 1.0 / 256);
  // Chosen so that the bell spans at least 512 rows: width 1/128 gives 512 * 128 = 65536, so k =
  // 16 and n = 65537. At row w * n, x is 4 and the response is down to exp(-8), about 0.0003.
  const int32_t k = CeilLog2(uint32_t(std::lrint(512 / w)));
  const int32_t n = (1 << k) + 1;
  std::vector<float> r(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const double x = 4.0 * i / (w * n);
    r[i] = float(std::exp(-0.5 * x * x));
  }
  TWAVSample response;
  SetMonoFloatFrames(response, r, sample.SampleRate);
  TFFTFilter filter;
  // Set before the response so that the impulse gets the sample's rate and Process has nothing to
  // resample.
  filter.SetTarget(&sample);
  filter.SetResponse(response, false);
  // Padded on both sides with the edge frames, so the ends are smoothed toward themselves.
  sample.ConvertFormat(sample.Channels, kSampleFloat32, false, false);
  const int32_t g = sample.Length;
  sample.InsertFrames(0, g, false);
  sample.InsertFrames(sample.Length, g, false);
  if (sample.Length != 3 * g) return;
  const int channels = sample.Channels;
  for (int32_t f = 0; f < g; ++f)
    for (int c = 0; c < channels; ++c) {
      FloatFrames(sample, f)[c] = FloatFrames(sample, g)[c];
      FloatFrames(sample, 2 * g + f)[c] = FloatFrames(sample, 2 * g - 1)[c];
    }
  int32_t first = 0, last = sample.Length - 1;
  filter.Process(first, last);
  filter.Mix(first, last);
  // The rear padding goes first; deleting the front would shift its frame numbers.
  sample.DeleteFrames(2 * g, 3 * g - 1, false);
  sample.DeleteFrames(0, g - 1, false);
}

}  // namespace kw
