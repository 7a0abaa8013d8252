// The controller events of a container as plain values, for comparing with a table.
#pragma once

#include <cstdint>
#include <vector>

#include "song/RecChannel.h"

namespace kw::test {

struct Ev {
  int32_t Pos, Id, Value;
  bool operator==(const Ev&) const = default;
};

inline std::vector<Ev> Items(const TRecChannel& c) {
  std::vector<Ev> out;
  for (int i = 0; i < c.Count; ++i) {
    auto* e = c.GetEventAtPos(i);
    out.push_back({e->Pos, e->Id, e->Value});
  }
  return out;
}

}  // namespace kw::test
