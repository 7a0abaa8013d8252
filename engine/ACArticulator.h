// The automation articulator of a channel of kind 5, as far as the channel and the project
// files keep it: its state, read and written by its stream operation. The articulator's
// envelope and LFO are added by the clip-channel work; until then the state is kept as the
// bytes last given.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Stream.h"

namespace kw {

class TACArticulator {
 public:
  virtual ~TACArticulator() = default;
  // mode -1 saves the state into the stream; 0 loads it from the stream's position to its end.
  virtual void Stream(TStream& stream, int32_t mode);

 private:
  std::vector<uint8_t> State;
};

}  // namespace kw
