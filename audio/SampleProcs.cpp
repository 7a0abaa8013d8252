/*
 * Signal procedures that work on buffers and small records owned by the caller; nothing here keeps
 * state between calls. Filter state, ramp steps and fixed-point positions live in the caller's
 * structures and have to be handed back for the next block. Several public functions leave the
 * work to helpers in the unnamed namespaces: both zero-crossing searches share one template, both
 * ramps go through CapStep and both filters store their state through CleanTwoPole. MakeWindow
 * calls the vector library where its functions are bound and otherwise computes in plain loops.
 */
#include "audio/SampleProcs.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#include <numbers>

#include "audio/DSP_IPP.h"
#include "audio/MixRoutines.h"
#include "audio/SoundProcs.h"
#include "core/VectorTypes.h"

namespace kw {

namespace {

constexpr double kPi = std::numbers::pi;

// The modified Bessel function of the first kind, order 0, by its power series.
double BesselI0(double x) {
  // Term k is the previous one times q / k^2, so no factorial is formed. For x = 2, q is 1 and the
  // terms run 1, 0.25, 0.0278, summing to about 2.28. The loop ends once a term is too small to
  // change the sum in double precision.
  double sum = 1, term = 1;
  const double q = x * x / 4;
  for (int k = 1; k < 64 && term > sum * 1e-17; ++k) {
    term *= q / (double(k) * k);
    sum += term;
  }
  return sum;
}

// The Kaiser window of the vector library, multiplied into x, for when it is not bound.
void KaiserWindowPlain(float* x, int32_t n, float alpha) {
  if (n < 2 || alpha < 0) return;
  // Dividing by den scales the centre, where d is 0, to 1; the two ends get 1 / den, since the
  // root is 0 there.
  const double h = (n - 1) / 2.0, den = BesselI0(alpha * h);
  for (int32_t i = 0; i < n; ++i) {
    const double d = i - h;
    x[i] = static_cast<float>(x[i] * (BesselI0(alpha * std::sqrt(std::max(0.0, h * h - d * d))) / den));
  }
}

// The edge procedure over one channel: x[k * stride] is frame k counted from the edge.
void DeclickEdge(float* x, int32_t frames, int32_t stride, double rate, int32_t length) {
  int32_t first = 0;
  while (first < frames && x[first * stride] == 0.0f) ++first;
  if (first == frames) first = 0;  // all silent: start at the edge
  float* region = x + first * stride;
  const int32_t n = std::min(frames - first, length);
  if (n <= 0) return;
  // The pull k grows exponentially from about 2 / rate at the far end to 44100 / rate at the edge,
  // capped at 1. At a rate of 44100 it reaches 1 on the edge frame, so s equals the sample there
  // and the difference is 0.
  const double e = std::log(22050.0) / n;
  const double k0 = 2 / rate;
  // One millisecond, or the whole region if that is shorter: 44 frames at 44100. With h + 1 as
  // divisor the factor on the edge frame is small but not 0, about 0.001 here.
  const int32_t h = std::min(int32_t(std::nearbyint(0.001 * rate)), n);
  const double m = 1.0 / (h + 1);
  double s = 0, o = 1;
  // From the far end of the region back toward the edge.
  for (int32_t i = 1; i <= n; ++i) {
    float& v = region[(n - i) * stride];
    const double k = std::min(1.0, k0 * std::exp(e * i));
    // s is a one-pole low-pass that takes in the sample before being subtracted from it. It starts
    // at 0 with a tiny k, so the far end of the region stays almost unchanged and joins the
    // untouched frames smoothly.
    s += (v - s) * k;
    if (i > n - h) o = (std::cos(kPi * (i - (n - h)) * m) + 1) * 0.5;
    v = static_cast<float>(o * (v - s));
  }
}

// Zero-crossing search over frames of one or two channels.
template <int Channels>
int32_t FindZeroCrossing(const void* at, int32_t back, int32_t forward, bool isFloat) {
  auto read = [&](int32_t offset, int c) -> double {
    const std::ptrdiff_t index = std::ptrdiff_t(offset) * Channels + c;
    if (isFloat) return static_cast<const float*>(at)[index];
    return static_cast<const int16_t*>(at)[index] * (1.0 / 32768);
  };
  double quietLevel = 2147483648.0;
  int32_t quietOffset = 0;
  // The signs carry over from one visit to the next, so a walk has to visit neighbouring frames in
  // order.
  int sign[Channels] = {};
  // Reads the frame at `offset`, keeps the quietest frame (the first of equal ones) and
  // returns how many channels crossed since the previous frame read; a channel whose previous
  // sign was 0 counts as crossed.
  auto visit = [&](int32_t offset) {
    int crossed = 0;
    double squares = 0, level = 0;
    for (int c = 0; c < Channels; ++c) {
      const double v = read(offset, c);
      squares += v * v;
      level = std::fabs(v);
      // Values below two 16-bit steps count as 0. In 0.5, 0, -0.3 the middle frame is no crossing
      // itself, but it sets the sign to 0, so the next frame counts as one and the search names
      // the middle frame.
      const int s = std::fabs(v) < 1.0 / 16384 ? 0 : (v > 0 ? 1 : -1);
      if (sign[c] == 0 || s == -sign[c]) ++crossed;
      sign[c] = s;
    }
    if (Channels == 2) level = std::sqrt(squares * 0.5);
    if (level < quietLevel) {
      quietLevel = level;
      quietOffset = offset;
    }
    return crossed;
  };
  bool haveBoth = false, haveOne = false;
  int32_t both = 0, one = 0;
  // A candidate replaces the noted one only when it is nearer.
  auto note = [](bool& have, int32_t& noted, int32_t candidate) {
    if (!have || std::abs(candidate) < std::abs(noted)) {
      noted = candidate;
      have = true;
    }
  };
  // Walks away from offset 0 in direction dir; a crossing names the frame on the near side.
  auto search = [&](int32_t dir, int32_t steps) {
    // Offset 0 is read again at the start of both walks, so the signs start there and not at the
    // end of the previous walk. The count is dropped because the initial zeros would pass for
    // crossings.
    visit(0);
    for (int32_t k = 1; k <= steps; ++k) {
      const int32_t offset = dir * k;
      const int crossed = visit(offset);
      // Frames further on are farther away, so the walk can stop here. A stereo crossing in one
      // channel is just noted, and the walk goes on looking for a frame where both cross.
      if (crossed == Channels) {
        note(haveBoth, both, offset - dir);
        return;
      }
      if (crossed > 0) note(haveOne, one, offset - dir);
    }
  };
  // Backward goes first and note() wants a strictly nearer candidate, so crossings at -3 and 3
  // return -3.
  search(-1, -back);
  search(1, forward);
  if (haveBoth) return both;
  if (haveOne) return one;
  return quietOffset;
}

}  // namespace

void DeclickBuffer(float* data, int32_t frames, int32_t channels, double rate, bool atEnd,
                   float amount) {
  // Written as !(rate > 0), the test also turns away a NaN.
  if (!data || frames <= 0 || channels < 1 || channels > 2 || !(rate > 0)) return;
  const int32_t length = int32_t(std::nearbyint(rate * double(atEnd ? LevelTable[2] : LevelTable[1]) * amount));
  const int32_t stride = atEnd ? -channels : channels;
  // The channels are faded separately, so the silence skipped, and with it the place where the
  // fade begins, can differ between left and right.
  for (int32_t c = 0; c < channels; ++c) DeclickEdge(data + c, frames, stride, rate, length);
}

int32_t FindZeroCrossingMono(const void* at, int32_t back, int32_t forward, bool isFloat) {
  return FindZeroCrossing<1>(at, back, forward, isFloat);
}

int32_t FindZeroCrossingStereo(const void* at, int32_t back, int32_t forward, bool isFloat) {
  return FindZeroCrossing<2>(at, back, forward, isFloat);
}

double MakeWindow(float* buffer, int32_t n, int32_t kind, float parameter) {
  if (!buffer || n <= 0) return 0;
  // A window of one value would divide by zero below; its single value is taken at x = 0.
  const double N = n > 1 ? n - 1 : 1;
  const double p = parameter;
  auto cosines = [&](double a0, double a1, double a2, double a3, double a4) {
    for (int32_t i = 0; i < n; ++i) {
      // x runs from 0 to 2 pi inclusive, which makes the window symmetric: Hann with n = 5 gives
      // 0, 0.5, 1, 0.5, 0 and a sum of 2.
      const double x = 2 * kPi * i / N;
      buffer[i] = static_cast<float>(a0 - a1 * std::cos(x) + a2 * std::cos(2 * x) - a3 * std::cos(3 * x) +
                                     a4 * std::cos(4 * x));
    }
  };
  switch (kind) {
    case wkBlackmanHarris: cosines(0.35875, 0.48829, 0.14128, 0.01168, 0); break;
    case wkBlackmanNuttall: cosines(0.3635819, 0.4891775, 0.1365995, 0.0106411, 0); break;
    case wkHann: cosines(0.5, 0.5, 0, 0, 0); break;
    case wkHamming: cosines(0.53836, 0.46164, 0, 0, 0); break;
    case wkTriangular: {
      const double c = N / 2;
      for (int32_t i = 0; i < n; ++i) buffer[i] = static_cast<float>((c - std::fabs(i - c)) * 2 / N);
      break;
    }
    case wkGaussian: {
      const double c = N / 2;
      for (int32_t i = 0; i < n; ++i) {
        // The ends lie at u = -1 / p and 1 / p, so p = 0.5 gives them exp(-2), about 0.135. p must
        // not be 0.
        const double u = (i - c) / (p * c);
        buffer[i] = static_cast<float>(std::exp(-(u * u) / 2));
      }
      break;
    }
    case wkKaiser:
      // The Kaiser routines multiply into the buffer, hence the fill with 1. They take alpha per
      // sample: p * 2 / n times the half length (n - 1) / 2 comes to just under p.
      std::fill(buffer, buffer + n, 1.0f);
      if (ippsWinKaiser_32f_I) ippsWinKaiser_32f_I(buffer, n, static_cast<float>(p * 2 / n));
      else KaiserWindowPlain(buffer, n, static_cast<float>(p * 2 / n));
      break;
    case wkTukey: {
      std::fill(buffer, buffer + n, 1.0f);
      // t values taper at either end: n = 100 and p = 0.5 give t = 25 and leave 50 flat values
      // between. The test j < n keeps the writes inside the buffer when p is below -1.
      const int32_t t = int32_t(std::nearbyint((1 - p) * n * 0.5));
      for (int32_t j = 0; j < t && j < n; ++j) {
        const float v = static_cast<float>(0.5 - 0.5 * std::cos(j * kPi / t));
        buffer[j] = v;
        buffer[n - 1 - j] = v;
      }
      break;
    }
    case wkFlatTop: cosines(0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368); break;
    case wkBlackman: cosines((1 - p) / 2, 0.5, p / 2, 0, 0); break;
    default: break;
  }
  float sum = 0;
  if (ippsSum_32f) {
    ippsSum_32f(buffer, n, &sum, ippAlgHintAccurate);
  } else {
    double acc = 0;  // the library's accurate hint sums in double as well
    for (int32_t i = 0; i < n; ++i) acc += buffer[i];
    sum = static_cast<float>(acc);
  }
  return sum;
}

// ---- waveshaper -------------------------------------------------------------------------

void Waveshape(const float* src, float* dst, int32_t n, const int16_t* table, int32_t size,
               float dry, float wet, float drive) {
  // p below is a position in table entries: x = 0.5 with drive 1 and size 1024 reads entry 512.
  const float k = drive * float(size);
  const float w = wet * (1.0f / 32768);
  for (int32_t i = 0; i < n; ++i) {
    const float x = src[i];
    const float p = x * k;
    // round(|p|) equals |round(p)| under ties to even; indexes past the table (and a NaN)
    // read its last entry.
    const float a = std::nearbyint(std::fabs(p));
    const int32_t j = a < float(size) ? int32_t(a) : size;
    const float y = (p < 0 && j > 0) ? -float(table[j]) : float(table[j]);
    dst[i] = x * dry + y * w;
  }
}

void WaveshapeInterpolated(const float* src, float* dst, int32_t n, const int16_t* table,
                           int32_t size, float dry, float wet, float drive) {
  const float k = drive * float(size);
  const float w = wet * (1.0f / 32768);
  for (int32_t i = 0; i < n; ++i) {
    const float x = src[i];
    const float p = x * k;
    // For p = -3.25 and entries 3 and 4 holding 300 and 400, j is 3, r is -0.25 and y is -(300 +
    // 25) = -325.
    const float whole = std::trunc(p);
    const float r = p - whole;  // same sign as p
    const float a = std::fabs(whole);
    const int32_t j = a < float(size) ? int32_t(a) : size;
    const float t0 = table[j];
    const float d = float(table[j + 1]) - t0;
    // For p between -1 and 0, whole is -0.0, which still passes >= 0. The line through entries 0
    // and 1 is then extended below 0, so the curve has no jump at the origin.
    const float y = whole >= 0 ? t0 + d * r : -(t0 - d * r);
    dst[i] = x * dry + y * w;
  }
}

// ---- two-pole smoother ------------------------------------------------------------------

namespace {

// The filter loops run on local copies; denormals are flushed once per block, on the way back into
// the record.
void CleanTwoPole(TTwoPole& f, double pl, double pr, double vl, double vr) {
  double s[4] = {pl, pr, vl, vr};
  FlushDenormalsDoubles(s, 4);
  f.PosL = s[0];
  f.PosR = s[1];
  f.VelL = s[2];
  f.VelR = s[3];
}

}  // namespace

void ResetTwoPole(TTwoPole& filter) {
  filter.PosL = filter.PosR = filter.VelL = filter.VelR = 0;
  std::fill(std::begin(filter.Spare), std::end(filter.Spare), 0.0);
}

void TwoPoleLowPassStereo(TTwoPole& filter, const float* src, float* dst, int32_t n, float coef,
                          float coefStep) {
  double pl = filter.PosL, pr = filter.PosR, vl = filter.VelL, vr = filter.VelR;
  const double damping = filter.Damping;
  double c = coef;
  for (int32_t i = 0; i < n; ++i) {
    // The order matters: the velocity is pulled from the old position, the position moves by it,
    // and damping comes last. From rest, input 1 with pull 0.1 and damping 0.9 gives 0.1, then
    // 0.28.
    vl += c * (src[2 * i] - pl);
    vr += c * (src[2 * i + 1] - pr);
    pl += vl;
    pr += vr;
    dst[2 * i] = static_cast<float>(pl);
    dst[2 * i + 1] = static_cast<float>(pr);
    vl *= damping;
    vr *= damping;
    c += coefStep;
  }
  CleanTwoPole(filter, pl, pr, vl, vr);
}

void TwoPoleHighPassMono(TTwoPole& filter, const float* src, float* dst, int32_t n) {
  double p = filter.PosL, v = filter.VelL;
  const double c = filter.Coef, damping = filter.Damping;
  for (int32_t i = 0; i < n; ++i) {
    const float x = src[i];
    v += c * (x - p);
    p += v;
    dst[i] = static_cast<float>(x - p);
    v *= damping;
  }
  // Mono runs on the left half of the record; the right half is passed through to be stored again.
  CleanTwoPole(filter, p, filter.PosR, v, filter.VelR);
}

// ---- gain ramps -------------------------------------------------------------------------

namespace {

// Without the sign bit, float bit patterns order like their magnitudes, so an integer compare is
// enough.
bool MagnitudeAbove(float x, uint32_t limitBits) { return (FloatBits(x) & 0x7FFFFFFFu) > limitBits; }

// Caps step at the largest step; returns the value reached from `from` after n frames, made
// exactly 0 (with the step that gets there) when it lands below the denormal threshold.
bool CapStep(float& step, float& reached, float from, int32_t n, uint32_t largestStep) {
  // On false, reached is not written, so the caller's target stays exact instead of being rebuilt
  // from n rounded steps.
  if (!MagnitudeAbove(step, largestStep)) return false;
  step = std::copysign(std::bit_cast<float>(largestStep), step);
  // Going from 0 to 1 in 10 frames asks for steps of 0.1; with a largest step of 0.01 the ramp
  // ends at 0.1.
  reached = from + float(n) * step;
  if ((FloatBits(reached) & 0x7FFFFFFFu) < std::bit_cast<uint32_t>(DenormalThreshold)) {
    reached = 0;
    step = -from / float(n);
  }
  return true;
}

}  // namespace

void RampTowards(float& step, float& target, int32_t n, float current, uint32_t largestStep) {
  step = target - current;
  if (FloatBits(step) == 0) return;
  // n is a divisor here and in CapStep, so it must be above 0.
  step = step / float(n);
  CapStep(step, target, current, n, largestStep);
}

void RampFrom(float& step, float& value, float& start, float target, uint32_t largestStep,
              int32_t n) {
  // The old gain has to be saved before value is overwritten, because CapStep measures from it.
  start = value;
  step = target - start;
  if (FloatBits(step) == 0) return;
  value = target;
  step = step / float(n);
  CapStep(step, value, start, n, largestStep);
}

// ---- fixed-point positions --------------------------------------------------------------

void FixedPosSetStep(TFixedPos& pos, double ratio) {
  // The value is split as two's complement, so the fraction counts upward even for negative steps:
  // 1.5 becomes 1 and 0x80000000, -0.25 becomes -1 and 0xC0000000.
  const auto step = static_cast<uint64_t>(std::llrint(ratio * 4294967296.0));
  pos.StepInt = static_cast<int32_t>(step >> 32);
  pos.StepFrac = static_cast<uint32_t>(step);
}

void FixedPosAdvance(TFixedPos& pos) {
  // The 64-bit sum keeps the carry in bit 32. Two steps of 1.5 from 0 leave Frac at 0 with a
  // carry, and Int at 1 + 1 + 1 = 3. Int is added unsigned because signed overflow is undefined.
  const uint64_t frac = uint64_t(pos.Frac) + pos.StepFrac;
  pos.Frac = static_cast<uint32_t>(frac);
  pos.Int = static_cast<int32_t>(uint32_t(pos.Int) + uint32_t(pos.StepInt) + uint32_t(frac >> 32));
}

void FixedPosAdvanceBy(TFixedPos& pos, uint32_t k) {
  // For k = 3 and a step of 1.5 the product is 0x180000000: its high half adds 1 to the 3 whole
  // steps and its low half is the fraction, giving 4.5.
  const uint64_t product = uint64_t(pos.StepFrac) * k;
  const uint64_t frac = uint64_t(pos.Frac) + uint32_t(product);
  pos.Frac = static_cast<uint32_t>(frac);
  pos.Int = static_cast<int32_t>(uint32_t(pos.Int) + uint32_t(pos.StepInt) * k +
                                 uint32_t(product >> 32) + uint32_t(frac >> 32));
}

void FixedPosReset(TFixedPos& pos) {
  pos.Int = 0;
  pos.Frac = 0;
}

// ---- curves -----------------------------------------------------------------------------

float PowerCurve(float a, float b) { return std::exp(std::log(a + 1.0f) * b) - 1.0f; }

float GainToDB(float x) {
  // Read as a signed integer, a float with its sign bit set is negative and +0.0 is 0, so one
  // compare catches zeros and negatives.
  if (std::bit_cast<int32_t>(x) <= 0) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(20 * FastLog10(x));
}

void TriangleWave(const float* src, float* dst, int32_t n, float frequency, float amplitude) {
  for (int32_t i = 0; i < n; ++i) {
    const float v = src[i] * frequency;
    // v = 0 gives the full amplitude and v = 0.5 gives 0. The range 0 to amplitude holds for v >=
    // 0; at v = -0.25 the factor is 1.5.
    const float f = v - std::trunc(v);
    dst[i] = amplitude * std::fabs(2 * f - 1);
  }
}

void BumpCurve(const float* src, float* dst, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const float x = src[i];
    // Symmetric about 1: 0.5 and 1.5 both give 0.5625. Outside 0..2 the curve climbs again, to 9
    // at x = 3.
    dst[i] = (x - 2) * (x - 2) * x * x;
  }
}

void ExpApproachCurve(float* dst, int32_t n, float start, float factor) {
  float p = start;
  for (int32_t i = 0; i < n; ++i) {
    // p is a running product, which saves a power per value: start 1 and factor 0.5 give 0, 0.5,
    // 0.75.
    dst[i] = 1 - p;
    p *= factor;
  }
}

}  // namespace kw
