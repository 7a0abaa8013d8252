// The plugin object a holder gets until plugin hosting loads real plugins: it keeps the
// state and the parameter values it was given and hands them back, so that a project read
// and written again loses nothing of its plugins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/DSPPlugin.h"

namespace kw {

class TStoredPluginObject : public TNativePluginObject {
 public:
  explicit TStoredPluginObject(std::string name) : Name(std::move(name)) {}

  int32_t ParamCount() const override { return static_cast<int32_t>(Params.size()); }
  int32_t ProcessParam(int32_t index, int32_t value, uint32_t mode) override;
  intptr_t Dispatch(int32_t, intptr_t, intptr_t) override { return 0; }
  std::string GetName(int32_t, int32_t, int32_t) override { return std::string(); }
  void StateOperation(TStream& stream, int32_t mode) override;
  // A state given as parameter values sizes the parameters it keeps: a real plugin knows
  // its own count, this object learns it from the state.
  void SetParamCount(int32_t count) override;

  std::string Name;

 private:
  std::vector<uint8_t> State;   // the state as last given
  std::vector<int32_t> Params;  // parameter values as last given
};

}  // namespace kw
