// Controller and automation events: at a tick, an event ID gets a value. A container holds
// at most one event per ID and tick; its compaction also thins repeated values.
#pragma once

#include "song/TarloRecChannel.h"

namespace kw {

class TCtrlRecChannel : public TTarloRecChannel {
 public:
  TCtrlRecChannel();

  int AddEvent(const void* item) override;
  void InitEvent(void* item) const override;
  // Thinning, then compaction; with auto-thinning off the container stays unchanged.
  void DeleteMarked() override;

  int AddValue(int32_t tick, int32_t id, int32_t value);
  // Converts every value between the raw range low..high and floats in 0..1.
  void ScaleValues(int32_t low, int32_t high, bool toFloat);
  // One event per tick from fromTick to toTick on the line between the two values. With
  // asFloat the values are fixed-point numbers with 20 fraction bits, written as floats.
  void AddRamp(int32_t fromTick, int32_t toTick, int32_t id, int32_t fromValue, int32_t toValue,
               bool asFloat);
  // The ramp writer behind AddRamp; values are integers, or floats with asFloat.
  void FillRamp(int32_t fromTick, int32_t toTick, int32_t id, double fromValue, double toValue,
                bool asFloat);

  bool AutoThinning = true;
};

// Rewrites the events of one ID in fromTick..toTick as one event per tick: straight lines
// between the events, or a spline through them.
void SmoothEvents(TCtrlRecChannel* container, int32_t fromTick, int32_t toTick, int32_t id,
                  bool useSpline, bool asFloat, int32_t lowBound, int32_t highBound);

// The bits of a float value and back.
int32_t FloatToEventValue(float v);
float EventValueToFloat(int32_t v);

}  // namespace kw
