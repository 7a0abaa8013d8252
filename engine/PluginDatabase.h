// The plugin database's preset files: the plugin-information preset a browser entry loads, and
// the wrapper state that tells the wrapper plugin which VST plugin to open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Stream.h"
#include "engine/PluginScanner.h"

namespace kw {

// A plugin preset's contents before it is written.
struct TKwPluginInfo {
  std::string Name;   // shown name
  std::string Name2;  // the hosted plugin's name
  int32_t Kind = 0;
  std::vector<uint8_t> Data;  // the plugin state
  bool Generator = false;
};

// The identity the wrapper state carries.
struct TWrapperLoadInfo {
  int32_t Kind = 0;
  std::string Name, FileName;
  uint8_t ClassID[16] = {};
  int32_t ShellID = 0;
};

// The wrapper state: i32 8, then chunks of i32 ID, i64 length and data. A state stream with
// data becomes chunk 53.
void WriteWrapperState(TStream& stream, const TWrapperLoadInfo& info, bool is64, TStream* state,
                       const std::string& vendor, bool notMerged);
// Fills info as the wrapper's preset for an entry: the wrapper state in Data, the wrapper's name
// and kind (3 for a generator, else 2); Name2 stays the hosted plugin's.
void BuildWrapperState(TKwPluginInfo& info, const TPluginScanResult& entry);
// A plugin preset file: header, data chunk and, for format 48, the plugin-information events.
void WritePluginPreset(TStream& stream, int32_t format, const TKwPluginInfo& info);

}  // namespace kw
