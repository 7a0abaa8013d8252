/*
 * Keeps a plugin's state bytes and parameter values in memory and hands them back on request.
 */
#include "engine/PluginObject.h"

#include <algorithm>

namespace kw {

void TStoredPluginObject::StateOperation(TStream& stream, int32_t mode) {
  if (mode == psSave) {
    if (!State.empty()) stream.WriteBuffer(State.data(), static_cast<int64_t>(State.size()));
    return;
  }
  // Any mode but psSave loads: the rest of the stream from its current position becomes the state,
  // and an empty rest clears the old one.
  int64_t left = stream.Size() - stream.Position();
  State.assign(static_cast<size_t>(left > 0 ? left : 0), 0);
  if (!State.empty()) stream.ReadBuffer(State.data(), static_cast<int64_t>(State.size()));
}

void TStoredPluginObject::SetParamCount(int32_t count) { Params.resize(static_cast<size_t>(std::max(count, 0)), 0); }

int32_t TStoredPluginObject::ProcessParam(int32_t index, int32_t value, uint32_t mode) {
  if (index < 0 || index >= ParamCount()) return 0;
  if (mode & 1) Params[static_cast<size_t>(index)] = value;
  return Params[static_cast<size_t>(index)];
}

}  // namespace kw
