// The plugin holder: the base of every channel and effect slot, and the plugin object a
// holder hosts as the song model calls it. The engine's plugin hosting fills these in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kw {

// Plugin kinds of a holder.
enum : int32_t { pkNone = -1, pkNative = 2 };
// Message of the plugin's message routine: flags of a parameter's value (bit 4 bipolar,
// bit 2 a 32-bit float 0..1) in the low byte of the answer.
constexpr int32_t kPluginMsgParamFlags = 26;
// Kinds of the plugin's name query.
enum : int32_t { pnValueText = 1, pnParamName = 2 };
// The name query's buffer holds 260 characters and a terminator.
constexpr size_t kPluginNameMax = 260;

// A native plugin object.
class TNativePluginObject {
 public:
  virtual ~TNativePluginObject() = default;
  virtual int32_t ParamCount() const = 0;
  // The parameter operation: applies, reads back or shows a value by the mode word of the
  // event-ID dispatch; returns the value.
  virtual int32_t ProcessParam(int32_t index, int32_t value, uint32_t mode) = 0;
  // The message routine.
  virtual intptr_t Dispatch(int32_t message, intptr_t index, intptr_t value) = 0;
  // The name query: kind 1 the text of a value of parameter index, kind 2 its name.
  virtual std::string GetName(int32_t kind, int32_t index, int32_t value) = 0;
};

class TDSPPlugin {
 public:
  virtual ~TDSPPlugin() = default;

  // With user 1 the user's name when one is set, else the default name.
  std::string GetName(int user) const {
    return user == 1 && !UserName.empty() ? UserName : DefaultName;
  }
  // The caption event names begin with.
  virtual std::string Caption() const { return GetName(1); }
  // The event ID of parameter 0 of the hosted plugin (holder ID + 0x8000).
  virtual int32_t HolderID() const { return 0; }
  int32_t ParamEventIDBase() const { return HolderID() + 0x8000; }

  std::string UserName;     // the name the user gave
  std::string DefaultName;  // the plugin's or sample's own name
  int32_t PluginKind = pkNone;
  std::unique_ptr<TNativePluginObject> Plugin;  // the hosted plugin, or null
  int32_t LastTweakTimer = 0;  // cleared whenever a parameter of the plugin is changed
};

}  // namespace kw
