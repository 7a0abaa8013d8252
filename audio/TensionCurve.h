// Tension curves, which bend a linear 0..1 ramp into an exponential or logarithmic one, and the
// parametric LFO shape, which turns a 32-bit phase (2^32 = one cycle) into a value -1..1
// through a falling segment, a hold and a rising segment.
#pragma once

#include <cstdint>

namespace kw {

struct TTensionCurve {
  float Tension = 0;  // t: 0 straight, < 0 exponential, > 0 logarithmic
  float InvAbs = 0;   // 1 / |t|, meaningful when t is not 0
  float LnOnePlus = 0;  // ln(1 + |t|), meaningful when t is not 0
};

// The same curve in double precision with its logarithm worked out once, for the editing tools
// that read it at every frame.
struct TTensionCurveD {
  double Tension = 0;
  double Abs = 0;        // |t|
  double LnOnePlus = 0;  // ln(1 + |t|)
};

struct TLFOShape {
  float FallRate = 0;  // 2 / HoldStart
  float RiseRate = 0;  // 2 / (ShapePeriod - RiseStart)
  TTensionCurve ShapeTension;
  uint32_t RiseStart = 0;
  uint32_t HoldStart = 0;
  uint32_t ShapePeriod = 0;  // phases beyond it give 1.0
  uint8_t ShapeUnipolar = 0;  // the tension bends the whole -1..1 range instead of the magnitude
};

void SetTension(TTensionCurve& curve, float t);
// The curve at x in 0..1.
float TensionCurveValue(const TTensionCurve& curve, float x);
// The same curve in double precision for the editing tools, with t as SetTension takes it.
double TensionCurveAt(double x, double t);
void SetTension(TTensionCurveD& curve, double t);
double TensionCurveValue(const TTensionCurveD& curve, double x);
// The x whose curve value is y (to continue a curve from a given level).
float TensionCurveInverse(const TTensionCurve& curve, float y);

// width s in -1..1 (positive: the shape ends early and holds 1; negative: a hold at -1), skew w,
// tension t.
void SetupLFOShape(TLFOShape& shape, bool unipolar, float width, float skew, float tension);
float GetLFOShapeValue(const TLFOShape& shape, uint32_t phase);
// The phase where the rising segment crosses 0 (used as a start phase).
uint32_t LFOShapeZeroPhase(const TLFOShape& shape);

}  // namespace kw
