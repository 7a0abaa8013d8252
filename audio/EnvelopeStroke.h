// One step of a stroke drawn or erased across a curve, shared by the curve editors.
#pragma once

#include <cstdint>

namespace kw {

class TCustomMEnvelope;

// The points within window of time t go, except that drawing keeps one (the first that stays or
// one exactly at t) and gives it the value; without one a point is inserted there with the
// tension and curve type, or as a hold pulse. The caller recalculates.
void StrokeEnvelopeAt(TCustomMEnvelope& e, double t, float value, double window, bool drawing, float tension,
                      uint8_t curveType, bool pulse);

}  // namespace kw
