// Second-order (biquad) filters after the audio-EQ cookbook: eight types with coefficients from
// a gain, a frequency and a 0..1 width control, and mono and interleaved stereo processing of
// single-precision blocks with double-precision state. The mixer's EQ bands use the whole
// chain; analysis code computes its own angle terms and calls SetBiquadCoefs.
#pragma once

#include <cstdint>

namespace kw {

class TAudioRenderer;

enum TBiquadType : int32_t {
  btLowPass = 1,
  btBandPass = 2,  // 0 dB peak
  btNotch = 3,
  btHighPass = 4,
  btAllPass = 5,
  btLowShelf = 6,
  btPeaking = 7,
  btHighShelf = 8,
};

// Inputs and outputs one and two frames back, per channel.
struct TBiquadState {
  double X1L = 0, X1R = 0, X2L = 0, X2R = 0, Y1L = 0, Y1R = 0, Y2L = 0, Y2R = 0;
};

struct TBiquad {
  int32_t FilterType = 0;  // TBiquadType; any other value leaves the coefficients unchanged
  float Gain = 0;          // dB (shelves and peaking)
  float Frequency = 1000;  // Hz
  float Width = 0.5f;      // 0..1: Q for types 1 to 5 and 7, the shelf slope for 6 and 8
  TBiquadState State;
  // Normalised coefficients: y = B0 x + B1 x1 + B2 x2 - A1 y1 - A2 y2.
  double B0 = 1, B1 = 0, B2 = 0, A1 = 0, A2 = 0;
};

// The coefficients at the renderer's rate. A frequency above the renderer's top frequency is
// lowered in the record itself.
void ComputeBiquad(TBiquad& filter, const TAudioRenderer& renderer);
// The coefficients of FilterType from the amplitude, alpha (the shelves: beta), sin w and cos w.
void SetBiquadCoefs(TBiquad& filter, double a, double alpha, double sinW, double cosW);
// Count mono values (dest may be source); the state's left slots.
void BiquadMono(const TBiquad& filter, TBiquadState& state, const float* source, float* dest, int32_t count);
// Count interleaved stereo frames.
void BiquadStereo(const TBiquad& filter, TBiquadState& state, const float* source, float* dest, int32_t count);
// Up to kMaxChainBands filters (each with its own State) in turn over count interleaved stereo
// frames in place, in one pass: the values of BiquadStereo band after band within double
// rounding (each band's output is rounded to single precision before the next takes it; the
// feedback terms are summed last, with multiply-adds where the processor has them), both
// channels in one vector register.
constexpr int kMaxChainBands = 4;
// The chain's form for a processor feature set (bits of CPUFeatures); load-time set-up:
// InitBiquad, for CPUFeatures.
void SelectBiquadChain(uint32_t features);
void InitBiquad();
void BiquadStereoChain(TBiquad* const* filters, int bands, float* buffer, int32_t count);

}  // namespace kw
