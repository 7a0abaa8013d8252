// The plugin object a holder runs, as the holders and the project files see it: its state
// operation, its parameter operation and its name. Plugin hosting fills this with the real
// native and wrapped plugins; until then a holder that loads a plugin gets a placeholder that
// keeps the plugin's state and parameter values as they were given, so that a project read
// and written again loses nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Stream.h"

namespace kw {

// Names a plugin to load.
struct TPluginID {
  std::string Name;      // the plugin's name (ANSI on file)
  std::string FileName;  // full path; empty = derive it
  uint8_t Kind = 255;    // 2 native effect, 3 native generator, ... 255 none
  uint8_t Flags = 0;
};

// Modes of the state operation.
enum : int32_t { psSave = -1, psLoad = 0, psLoadKind1 = 2 };

class TPluginObject {
 public:
  explicit TPluginObject(std::string name) : Name(std::move(name)) {}
  virtual ~TPluginObject() = default;

  // Saves the state into the stream (psSave) or loads it from the stream's position to its
  // end (psLoad, psLoadKind1). A plugin may throw.
  virtual void StateOperation(TStream& stream, int32_t mode);
  // Sets parameter index (mode with the apply bit) and returns its value.
  virtual int32_t ParameterOperation(int32_t index, int32_t value, uint32_t mode);
  virtual int32_t ParamCount() const { return static_cast<int32_t>(Params.size()); }

  std::string Name;

 protected:
  std::vector<uint8_t> State;   // the state as last given
  std::vector<int32_t> Params;  // parameter values as last given
};

}  // namespace kw
