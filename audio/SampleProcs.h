// Procedures on sample data: fading the edge of a range in from silence without a click,
// finding the nearest zero crossing, and the window functions of the analysis code.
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

}  // namespace kw
