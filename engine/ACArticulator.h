// The articulator of an automation clip channel, as far as the event-ID dispatch reaches it:
// the settings of its LFO and its level. The articulator classes of the envelope unit and
// the engine fill it in; until then its recalculation does nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Stream.h"

namespace kw {

class TACArticulator {
 public:
  virtual ~TACArticulator() = default;
  // Derived values after a setting changed.
  virtual void Recalculate() {}
  // The state operation: mode -1 saves the state into the stream, 0 loads it from the
  // stream's position to its end. Until the articulator's envelope and LFO exist the state
  // is kept as the bytes last given.
  virtual void Stream(TStream& stream, int32_t mode);

  int32_t LFOSpeed = 40000;  // 512..65536
  int32_t LFOTension = 0;    // -128..128
  int32_t LFOSkew = 0;       // -128..128
  int32_t LFOPulseWidth = 0; // -112..112
  int32_t LFOLevel = 0;      // -128..128, the articulator's own field

 private:
  std::vector<uint8_t> State;
};

// The hint text of an LFO speed: the period it gives. Until the LFO curve's speed-to-period
// conversion exists the speed itself is shown.
std::string ArticulatorPeriodText(int32_t speed);

}  // namespace kw
