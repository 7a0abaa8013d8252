// The inner loops every audio path shares: adding, scaling, panning and channel-mixing blocks
// of float frames, 16-bit conversions, splitting and joining stereo, peaks and silence tests,
// clipping and denormal flushing.
//
// Mono data is an array of floats; stereo data an array of frames, each a pair (left, right).
// Counts are frames (stereo) or values (mono); 0 is allowed everywhere. Every routine touches
// only the buffers it is given: re-entrant, no allocation (except AllocSplitStereo), real-time
// safe. Source and destination may be the same buffer; other overlaps are not supported.
//
// The most used loops are reached through MixRoutines, filled at load with the forms suited to
// the processor, so callers never test processor features themselves.
#pragma once

#include <cstdint>

namespace kw {

// 2x2 gains of a stereo signal and their per-frame steps. out.L = LL L + RL R;
// out.R = LR L + RR R.
struct TStereoMatrix {
  float LL = 0, RR = 0;
  float RL = 0;  // how much of the right input goes to the left output
  float LR = 0;  // how much of the left input goes to the right output
  float StepLL = 0, StepRR = 0, StepRL = 0, StepLR = 0;
};

// Left and right arrays in one block of 8 x frames bytes, the right array half-way.
struct TSplitStereo {
  float* Left = nullptr;
  float* Right = nullptr;
};

// Ramped routines use, for frame i, the start gain plus i steps; the vector forms add several
// steps at once, which may differ from the plain forms in the last bits. Matrix routines return
// 1 when the matrix was ramped, else 0 (the record itself is not changed; the caller advances
// its gains). Clip limits are the bit pattern of a positive float: a sample whose magnitude
// bits exceed it gets the limit with its own sign.
struct TMixRoutines {
  void (*AddStereo)(const float* src, float* dst, int32_t n, float gainL, float gainR);
  void (*AddStereoRamp)(const float* src, float* dst, int32_t n, float gainL, float gainR,
                        float stepL, float stepR);
  void (*AddMonoToStereo)(const float* src, float* dst, int32_t n, float gainL, float gainR);
  void (*AddMonoToStereoRamp)(const float* src, float* dst, int32_t n, float gainL, float gainR,
                              float stepL, float stepR);
  void (*AddMono)(const float* src, float* dst, int32_t n, float gain);
  void (*ScaleMono)(const float* src, float* dst, int32_t n, float gain);
  void (*ScaleMonoRamp)(const float* src, float* dst, int32_t n, float gain, float step);
  void (*ScaleStereo)(const float* src, float* dst, int32_t n, float gain);
  void (*ScaleStereoRamp)(const float* src, float* dst, int32_t n, float gain, float step);
  // dst (mono) = gain (L + R)
  void (*MixToMonoScaled)(const float* src, float* dst, int32_t n, float gain);
  void (*MixToMono)(const float* src, float* dst, int32_t n);
  // dst = matrix applied to src. With LL = RR = 1, no cross gains and no steps, src == dst
  // is left untouched.
  int32_t (*MatrixCopy)(const float* src, float* dst, int32_t n, const TStereoMatrix& m);
  // dst += matrix applied to src.
  int32_t (*MatrixAdd)(const float* src, float* dst, int32_t n, const TStereoMatrix& m);
  void (*ClipStereo)(float* buffer, int32_t n, uint32_t limitBits);
  // Frames of two doubles. n counts the frames at the lower rate: DoubleRateStereo writes each
  // of n source frames twice (2n frames); HalveRateStereo averages 2n source frames pairwise
  // into n.
  void (*DoubleRateStereo)(const double* src, double* dst, int32_t n);
  void (*HalveRateStereo)(const double* src, double* dst, int32_t n);
};

extern TMixRoutines MixRoutines;

// The routine set chosen for a processor feature set (bits of CPUFeatures).
TMixRoutines MixRoutinesFor(uint32_t features);
// Load-time set-up: fills MixRoutines from CPUFeatures.
void InitMixRoutines();

// dst.L += src.L x gain; dst.R += src.R x gain; gain += step after each frame.
void AddStereoRampMono(const float* src, float* dst, int32_t n, float gain, float step);
// dst.L += src; dst.R += src (mono source).
void AddMonoToStereoUnity(const float* src, float* dst, int32_t n);
// dst frame i = src frame i x gains[i].
void ScaleStereoByCurve(const float* src, float* dst, const float* gains, int32_t n);
// Zeroes n stereo frames; returns the address after them.
float* ZeroFrames(float* buffer, int32_t n);
// Round to nearest; a scaled value outside the 16-bit range is saturated.
void StereoToInt16(const float* src, int16_t* dst, int32_t n, float scale);
void MonoToInt16(const float* src, int16_t* dst, int32_t n, float scale);
void Int16ToMono(const int16_t* src, float* dst, int32_t n, float scale);
// n mono values at the start of the buffer become n stereo frames (room for 2n floats).
void MonoToStereoInPlace(float* buffer, int32_t n);
void Int16StereoToSplit(const int16_t* src, const TSplitStereo& split, int32_t n, float scale);
void DeinterleaveStereo(const float* src, const TSplitStereo& split, int32_t n);
void InterleaveStereo(float* dst, const TSplitStereo& split, int32_t n);
// One zeroed block for n frames (not for the audio thread); FreeSplitStereo frees it.
void AllocSplitStereo(TSplitStereo& split, int32_t n);
void FreeSplitStereo(TSplitStereo& split);
// Largest magnitudes (0 for n = 0).
void StereoPeak(const float* src, int32_t n, float& left, float& right);
void MonoPeak(const float* src, int32_t n, float& peak);
// dst[i] = max(|L|, |R|) of frame i.
void StereoPeakPerFrame(const float* src, float* dst, int32_t n);
void MinInto(const float* src, float* dst, int32_t n);
void MaxInto(const float* src, float* dst, int32_t n);
// The larger of two non-negative floats, compared as bit patterns.
float MaxOfPositive(float a, float b);
// 1 when every |x| <= limit, compared as bit patterns (a NaN is never below), else 0.
int32_t AllBelow(const float* buffer, int32_t n, uint32_t limitBits);
// As ClipStereo; returns bit 0 when a left sample was limited, bit 1 for a right one.
int32_t ClipStereoFlags(float* buffer, int32_t n, uint32_t limitBits);
void ClipMono(float* buffer, int32_t n, uint32_t limitBits);
// 0 when |x| <= 2^-24, else x.
float KillDenormal(float x);
// Values with |x| < 2^-24 become 0.
void FlushDenormalsSingles(float* buffer, int32_t n);
void FlushDenormalsDoubles(double* buffer, int32_t n);

// The bit pattern of a float (for the clip limits).
uint32_t FloatBits(float x);

}  // namespace kw
