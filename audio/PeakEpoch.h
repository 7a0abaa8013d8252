// A count of the times any sample's peak levels were thrown away: peaks kept outside a sample
// are good while it stays the same.
#pragma once

#include <cstdint>

namespace kw {

uint32_t PeakEpoch();

}  // namespace kw
