// The articulator of an automation clip channel: an envelope and an LFO on tempo-based time
// (class IDs 4 and 5 in their streams), with a state stream of its own that project files,
// channel state files and undo steps carry.
#pragma once

#include <cstdint>
#include <string>

#include "audio/Articulator.h"

namespace kw {

class TStream;

class TACArticulator : public TArticulator {
 public:
  TACArticulator();

  int32_t LFOLevel = 64;  // the articulator's own setting (the "LFO level" control)

  // int32 1, LFOLevel, the mode byte, then the envelope's and the LFO's streams.
  void Serialize(TStream& stream, bool saving) override;
  // The channel's state operation: mode -1 saves into the stream, 0 loads from it.
  void Stream(TStream& stream, int32_t mode);
  // Derived values after a setting changed.
  void Recalculate();
  // The envelope becomes a flat line at value: points at time 0 and 4 (an automation clip
  // made for a parameter at its current value).
  void ResetToLevel(float value);
};

// The hint text of an LFO speed: the period it gives, in bars, beats and ticks.
std::string ArticulatorPeriodText(int32_t speed);

}  // namespace kw
