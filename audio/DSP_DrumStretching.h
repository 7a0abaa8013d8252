// Stretching a drum loop slice by slice without stretching its hits. The slices are the
// sample's regions. Each slice keeps its attack; a slice that must grow gets a new tail built
// from its own material by one of four fill methods, optionally blurred by convolution with
// noise, and shaped by a gain curve whose envelope follows the decay the slice itself shows,
// extrapolated in decibels; a slice that must shrink keeps its head. A pitch change resamples
// each new slice.
//
// Calling order: create, SetSample, set TimeFactor, PitchFactor and the options,
// StretchSlices, free.
#pragma once

#include <cstdint>

#include "audio/DSP_FFTFilter.h"
#include "audio/DSP_Lookahead.h"
#include "audio/DSP_Resample.h"

namespace kw {

class TWAVSample;

// Fill methods ("Filling method") and envelope methods ("Envelope method").
enum : int32_t { dfNone = 0, dfEchoGrains = 1, dfStretch = 2, dfPogo = 3 };
enum : int32_t { deNone = 0, deSmoothFade = 1, deAppend = 2 };

// The echo-grain layout of a growing slice of n frames: the grain is frames
// grainFirst .. grainFirst + grainLength - 1, laid every `hop` frames from `firstPosition`.
struct TEchoGrains {
  int32_t GrainFirst = 0, GrainLength = 0, Hop = 1, FirstPosition = 0;
};
TEchoGrains EchoGrainLayout(int32_t n);

class TDrumStretcher {
 public:
  TDrumStretcher();
  TDrumStretcher(const TDrumStretcher&) = delete;
  TDrumStretcher& operator=(const TDrumStretcher&) = delete;

  void SetDefaults();
  // The sample to stretch (not owned); the peak window follows its rate.
  void SetSample(TWAVSample* sample);
  // Every slice of first..last, from the last backwards; last comes back as the range's new
  // last frame.
  void StretchSlices(int32_t first, int32_t& last);
  // The start of the slice that holds the frame, within the range of StretchSlices.
  int32_t SliceStart(int32_t frame) const;
  // Gives the slice first..last the new extent first..newLast.
  void StretchSlice(int32_t first, int32_t last, int32_t newLast);

  TWAVSample* Sample = nullptr;
  TFFTFilter Filter;
  TPeakLookahead Lookahead;
  TResampler PitchResampler;
  TResampler EnvelopeResampler;
  float TailSlope = 1;           // factor on the measured decay slope
  float TailStretch = 1;         // above 1: the gain curve after the attack is slowed down
  float TransientFactor = 1.0f / 3;  // fraction of the attack's peak where the attack ends
  float TailSmoothing = 25;      // ms
  float LookaheadMs = 10;        // window of the peak detector
  int32_t NoiseSeed = 0;         // INT32_MAX: a seed from the clock
  bool DeclickEnd = true;
  bool KeepLength = false;
  bool ScaleTempo = true;
  bool Blur = false;
  int32_t FillMode = dfStretch;
  int32_t EnvelopeMode = deSmoothFade;
  double LoopPoint = -1;         // below 0 off; else where each new slice's end loops back
  double TimeFactor = 1;         // new length / old length
  double PitchFactor = 1;        // frequency factor

 private:
  // The steps of a growing slice (DSP_DrumStretchingTail.cpp).
  struct TTail;
  void MeasureEnvelope(TTail& t);
  void FillTail(TTail& t);
  void BlurTail(TTail& t);
  void ShapeTail(TTail& t);
  void FinishSlice(TWAVSample& work, int32_t first, int32_t last, int32_t newLast);

  int32_t RangeFirst = 0;
};

}  // namespace kw
