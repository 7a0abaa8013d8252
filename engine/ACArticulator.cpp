#include "engine/ACArticulator.h"

namespace kw {

std::string ArticulatorPeriodText(int32_t speed) { return std::to_string(speed); }

}  // namespace kw
