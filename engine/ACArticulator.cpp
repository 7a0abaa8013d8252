#include "engine/ACArticulator.h"

namespace kw {

void TACArticulator::Stream(TStream& stream, int32_t mode) {
  if (mode == -1) {
    if (!State.empty()) stream.WriteBuffer(State.data(), static_cast<int64_t>(State.size()));
    return;
  }
  int64_t left = stream.Size() - stream.Position();
  State.assign(static_cast<size_t>(left > 0 ? left : 0), 0);
  if (!State.empty()) stream.ReadBuffer(State.data(), static_cast<int64_t>(State.size()));
}

std::string ArticulatorPeriodText(int32_t speed) { return std::to_string(speed); }

}  // namespace kw
