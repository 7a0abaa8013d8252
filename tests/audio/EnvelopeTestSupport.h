// Helpers of the curve tests.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/CustomMEnvelope.h"
#include "core/Stream.h"

namespace kw::test {

// The curve's stream, as a state file holds it.
inline std::vector<uint8_t> StreamOf(const TCustomMEnvelope& e) {
  TMemoryStream m;
  e.Write(m);
  return m.Bytes();
}

}  // namespace kw::test
