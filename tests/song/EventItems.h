// The controller events of a container as plain values, for comparing with a table, and a
// plain note added to a note container.
#pragma once

#include <cstdint>
#include <vector>

#include "song/NoteRecChannel.h"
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

// A note with the container's default bytes; returns its index.
inline int AddNote(TNoteRecChannel& c, int32_t pos, int32_t length, int key, int32_t id, int group = 0) {
  TNoteEvent n;
  c.InitEvent(&n);
  n.Pos = pos;
  n.Length = length;
  n.Key = static_cast<int16_t>(key);
  n.SetId(id);
  n.Group = static_cast<uint16_t>(group);
  return c.AddEvent(&n);
}

}  // namespace kw::test
