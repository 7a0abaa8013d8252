// Filtering a sample range by FFT convolution (overlap-save) with an impulse response: a
// recorded impulse (convolution reverb), a linear-phase impulse built from a frequency
// response (EQ, anti-alias low-pass, phase rotation), or a burst of Gaussian noise (blur).
// Long work reports through the calling thread's progress record.
//
// Calling order: SetTarget; SetImpulse, SetResponse or SetNoiseImpulse; optionally the levels,
// PeakLimit and CaptionPrefix; then Process, Mix and (with AddTail) MixTail, all with the same
// range variables, since Process may rescale them to a new rate.
#pragma once

#include <cstdint>
#include <string>

#include "audio/DSP_FFT.h"
#include "audio/WAVSample.h"

namespace kw {

class TFFTFilter {
 public:
  TFFTFilter();
  TFFTFilter(const TFFTFilter&) = delete;
  TFFTFilter& operator=(const TFFTFilter&) = delete;

  // The settings of a new impulse (PeakLimit is kept).
  void Reset();
  void SetTarget(TWAVSample* sample) { Target = sample; }
  // mode 0 normalises the impulse by its energy, 1 by its sum, 2 is a noise impulse mixed at
  // matched loudness.
  void SetImpulse(TWAVSample& sample, int32_t mode);
  // A linear-phase impulse from magnitudes (channel 0) and phases in radians (channel 1 of a
  // stereo response) over 2^k + 1 rows from 0 Hz to half the rate.
  void SetResponse(TWAVSample& response, bool smooth);
  void SetNoiseImpulse(int32_t length, int32_t seed);
  // Convolves the target's frames first..last into Output; first and last come back in the
  // target's (possibly new) rate.
  void Process(int32_t& first, int32_t& last);
  // Writes the scaled output (plus the dry signal) over the range.
  void Mix(int32_t first, int32_t last);
  // Adds the ring-out after the range, lengthening the target when needed; last comes back
  // as the last frame touched.
  void MixTail(int32_t first, int32_t& last);
  // Smooths a sample in place with a Gaussian low-pass of the width (fraction of the length).
  static void SmoothSample(TWAVSample& sample, double width);

  TWAVSample* Target = nullptr;  // not owned
  TWAVSample Impulse;
  TWAVSample Output;     // the frames of the last Process
  int32_t Latency = 0;   // frames by which the impulse delays its input
  int32_t ImpulseStart = 0;  // silent frames trimmed from the impulse's start
  float DryLevel = 0;
  float WetLevel = 1;
  float Gain = 1;        // normalisation gain of the impulse
  float Peak = 0;        // running output peak of Process
  bool AddTail = true;   // the ring-out after the range counts
  bool ClearBefore = true;  // input before the range counts as silence
  bool ClearAfter = true;   // and after it
  int32_t Mode = 0;
  TFFT FFT;
  std::string CaptionPrefix;
  // In: Process stops once the output peak reaches it (off when <= 0). Out: the peak reached,
  // 0 without a limit, -1 when stopped.
  float PeakLimit = -1;

 private:
  void PrepareImpulse();
  void MatchRates(int32_t& first, int32_t& last);
};

}  // namespace kw
