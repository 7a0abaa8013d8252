// Procedures on sample data: fading the edge of a range in from silence without a click,
// finding the nearest zero crossing, the window functions of the analysis code, and the small
// signal procedures the voices, the synthesizer and the analysis share (table waveshaper,
// two-pole smoother, gain ramps, 32.32 fixed-point positions, a few curve functions).
#pragma once

#include <cstdint>

namespace kw {

// Fades the start of a float buffer (or, with atEnd, its end: then `data` is the last frame
// and the walk goes backward) in from silence: low frequencies are taken out more and more
// strongly toward the edge and the last millisecond gets a raised-cosine fade. Leading frames
// that are exactly 0 are skipped. channels is 1 or 2 (interleaved); amount scales the length
// (5 ms at the start, 40 ms at the end).
void DeclickBuffer(float* data, int32_t frames, int32_t channels, double rate, bool atEnd,
                   float amount);

// The offset (back <= offset <= forward, back <= 0 <= forward) of the zero crossing nearest
// to the frame at `at`: the frame on the near side of the first sign change found walking
// backward and forward (the backward one on equal distance); stereo prefers a frame where both
// channels cross, then one channel. Without a crossing, the offset of the quietest frame.
// Samples are floats, or 16-bit values when isFloat is false.
int32_t FindZeroCrossingMono(const void* at, int32_t back, int32_t forward, bool isFloat);
int32_t FindZeroCrossingStereo(const void* at, int32_t back, int32_t forward, bool isFloat);

enum TWindowKind : int32_t {
  wkBlackmanHarris = 0,
  wkBlackmanNuttall = 1,
  wkHann = 2,
  wkHamming = 3,
  wkTriangular = 4,
  wkGaussian = 5,   // parameter: width relative to the half length
  wkKaiser = 6,     // parameter: the Kaiser beta
  wkTukey = 7,      // parameter: the flat part, 0..1
  wkFlatTop = 8,
  wkBlackman = 9,   // parameter: alpha (0.16 for the classic Blackman window)
};

// Fills n floats with a window and returns the sum of the n values. Other kinds leave the
// buffer unchanged and return its sum.
double MakeWindow(float* buffer, int32_t n, int32_t kind, float parameter);

// ---- waveshaper -------------------------------------------------------------------------

// dst = x dry + y wet 2^-15, y the table's value at round(x drive N): the table holds the
// positive half of an odd curve in 16-bit units (N + 1 entries); indexes beyond N read entry N.
void Waveshape(const float* src, float* dst, int32_t n, const int16_t* table, int32_t size,
               float dry, float wet, float drive);
// The same, interpolated linearly between the two entries around x drive N (N + 2 entries).
void WaveshapeInterpolated(const float* src, float* dst, int32_t n, const int16_t* table,
                           int32_t size, float dry, float wet, float drive);

// ---- two-pole smoother ------------------------------------------------------------------

// A resonant two-pole smoother: the position follows the input through a velocity that is
// damped every step. Part of a caller's record; the state stays in double precision.
struct TTwoPole {
  float Coef = 0;     // pull of the input on the velocity
  float Damping = 0;  // factor on the velocity per step
  double PosL = 0, PosR = 0, VelL = 0, VelR = 0;
  double Spare[4] = {};  // cleared with the state, for the caller's own use
};

void ResetTwoPole(TTwoPole& filter);
// n stereo frames through the low-pass form; the pull starts at coef and grows by coefStep
// after each frame (both channels alike). Record's Coef is not used.
void TwoPoleLowPassStereo(TTwoPole& filter, const float* src, float* dst, int32_t n, float coef,
                          float coefStep);
// n mono values through the high-pass form (input minus the smoothed position), pull Coef.
void TwoPoleHighPassMono(TTwoPole& filter, const float* src, float* dst, int32_t n);

// ---- gain ramps -------------------------------------------------------------------------

// The per-frame step from current toward target over n frames, never larger than largestStep
// (a positive float's bit pattern). When capped, target becomes the value reached after n
// frames; a reached value below 2^-24 is made exactly 0. A difference of exactly +0.0 leaves
// step 0 and target as it was.
void RampTowards(float& step, float& target, int32_t n, float current, uint32_t largestStep);
// The same seen from the caller's running gain: start = value, value = the gain reached after
// n frames (target unless the step was capped).
void RampFrom(float& step, float& value, float& start, float target, uint32_t largestStep,
              int32_t n);

// ---- fixed-point positions --------------------------------------------------------------

// A 32.32 position and its step per advance.
struct TFixedPos {
  int32_t Int = 0;
  uint32_t Frac = 0;  // units of 2^-32
  int32_t StepInt = 0;
  uint32_t StepFrac = 0;
};

// step = round(ratio 2^32) as a 64-bit value.
void FixedPosSetStep(TFixedPos& pos, double ratio);
void FixedPosAdvance(TFixedPos& pos);
// k advances at once, the fraction's carries included.
void FixedPosAdvanceBy(TFixedPos& pos, uint32_t k);
// Position 0; the step stays.
void FixedPosReset(TFixedPos& pos);

// ---- curves -----------------------------------------------------------------------------

// (1 + a)^b - 1.
float PowerCurve(float a, float b);
// 20 log10 x; minus infinity for 0 and negative values.
float GainToDB(float x);
// dst = amplitude |2 f - 1|, f the fraction (toward zero) of src x frequency.
void TriangleWave(const float* src, float* dst, int32_t n, float frequency, float amplitude);
// dst = (x - 2)^2 x^2: 0 at 0 and 2, 1 at 1.
void BumpCurve(const float* src, float* dst, int32_t n);
// dst[i] = 1 - start factor^i.
void ExpApproachCurve(float* dst, int32_t n, float start, float factor);

}  // namespace kw
