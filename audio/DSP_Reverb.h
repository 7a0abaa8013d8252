// A reverb rendered permanently into a sample: the sample is lengthened by a fixed tail, run
// frame by frame through comb and all-pass delay lines (delays in frames chosen for 44100 Hz,
// used as they are at any rate), mixed 70 % dry and 30 % wet, and its silent end is trimmed.
#pragma once

#include <cstdint>

#include "audio/DSP_Delay.h"

namespace kw {

class TWAVSample;

// A stereo delay line of max(n - 1, 1) frames: Last holds the frame the latest push replaced,
// so a line made for delay n gives its input back n frames later.
class TDelayLine : public TBasicDelay_32FS {
 public:
  explicit TDelayLine(int32_t n);
  void Push(float left, float right);
  float Last[2] = {};
};

// A comb's feedback or an all-pass's gain.
class TFilterLine : public TDelayLine {
 public:
  using TDelayLine::TDelayLine;
  double Coef = 0;
};

// 0 or 1; the caller sets it before each render.
extern int32_t ReverbAlgorithm;
constexpr int32_t ReverbTail = 22050;

// The comb feedback of a delay for a decay of `time` seconds (60 dB at 44100 Hz).
float CombFeedback(int32_t delay, double time);
// Renders the reverb into a stereo 32-bit float sample (other formats are converted first);
// time is the decay time in seconds.
void RenderReverb(TWAVSample& sample, double time);

}  // namespace kw
