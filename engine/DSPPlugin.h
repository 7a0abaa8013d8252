// The plugin holder: the base of every channel and effect slot, and the plugin object a
// holder hosts as the song model calls it. The holder keeps the names, colour and icon the
// user sees, the HolderID (base of the event IDs of its data) and the stored state of its
// editor window. The engine's plugin hosting fills these in: loading by kind, processing
// lists and the editor window itself; until then LoadPlugin gives the holder a stored-state
// object (engine/PluginObject.h) that keeps the plugin's state as it was given.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/Stream.h"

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
// The plugin name of the native plugin-chaining plugin that comes with the program.
constexpr const char* kPluginChainingName = "Veldane Chain";
// Modes of the state operation.
enum : int32_t { psSave = -1, psLoad = 0, psLoadKind1 = 2 };

// Names a plugin to load.
struct TPluginID {
  std::string Name;      // the plugin's name (ANSI on file)
  std::string FileName;  // full path; empty = derive it
  uint8_t Kind = 255;    // 2 native effect, 3 native generator, ... 255 none
  uint8_t Flags = 0;
};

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
  // The plugin's info flags (0x40: it makes no audio and is never processed).
  virtual int32_t InfoFlags() const { return 0; }
  // The state operation: saves the state into the stream (psSave) or loads it from the
  // stream's position to its end (psLoad, psLoadKind1). A plugin may throw.
  virtual void StateOperation(TStream& stream, int32_t mode) {
    (void)stream;
    (void)mode;
  }

  // ---- Audio, called by the engine on the audio thread or a worker, inside the mixer lock.
  // The native plugin interface fills these in for hosted plugins; an object that makes no
  // sound of its own keeps these answers.
  // Processes frames of interleaved stereo from input into output (they may be the same
  // buffer). A plugin that does not process passes its input through.
  virtual void Process(const float* input, float* output, int32_t frames) {
    if (input != output)
      for (int32_t i = 0; i < frames * 2; ++i) output[i] = input[i];
  }
  // One call at every engine tick.
  virtual void Tick() {}
  // Starts a voice of the plugin with the note's five parameters (pan -1..1, gain, pitch in
  // cents, mod X, mod Y) and the voice ID; its handle, or -1 when the plugin refuses.
  virtual int32_t TriggerVoice(const float params[5], int32_t voiceID) {
    (void)params;
    (void)voiceID;
    return -1;
  }
  // The note-off of a voice, and its removal.
  virtual void ReleaseVoice(int32_t handle) { (void)handle; }
  virtual void KillVoice(int32_t handle) { (void)handle; }
  // Renders up to frames of a voice into out (stereo); the frames made, fewer when the voice
  // ended.
  virtual int32_t RenderVoice(int32_t handle, float* out, int32_t frames) {
    (void)handle;
    (void)out;
    (void)frames;
    return 0;
  }
  // True when the plugin still holds notes of its own after a note-off.
  virtual bool HoldsNotes() const { return false; }
  // The plugin's voices play through the engine's voice interface (info flag 4).
  virtual bool HasVoiceInterface() const { return false; }
};

class TDSPPlugin {
 public:
  TDSPPlugin() = default;
  virtual ~TDSPPlugin() = default;
  TDSPPlugin(const TDSPPlugin&) = delete;
  TDSPPlugin& operator=(const TDSPPlugin&) = delete;

  // With user 1 the user's name when one is set, else the default name.
  std::string GetName(int user) const {
    return user == 1 && !UserName.empty() ? UserName : DefaultName;
  }
  // The caption event names begin with.
  virtual std::string Caption() const { return GetName(1); }
  // The event ID of parameter 0 of the hosted plugin (holder ID + 0x8000).
  virtual int32_t HolderID() const { return 0; }
  int32_t ParamEventIDBase() const { return HolderID() + 0x8000; }

  // Loads the named plugin: 0 when loaded, 1 or more on failure (LastPluginError).
  virtual int32_t LoadPlugin(const TPluginID& id);
  virtual void UnloadPlugin();
  virtual void SetName(const std::string& name) { UserName = name; }
  virtual void SetColor(uint32_t colour) { Color = colour; }
  virtual bool IsEffect() const { return false; }
  bool IsLoaded() const { return PluginKind >= 0; }
  // The name the plugin reports, else the plugin file's title.
  std::string GetPluginName() const { return PluginName; }
  // Editor window state: refreshes EditorFlags, EditorTab and the placement from the open
  // editor window (none exists yet: the stored values stand).
  void StoreEditorState() {}
  // Shows (1), hides (0) or toggles (-1) the editor.
  virtual void SetEditorVisible(int32_t mode);
  bool EditorVisible() const { return (EditorFlags & 1) != 0; }
  void RefreshEditor() {}
  // Brackets a state load; the holder refreshes afterwards.
  void BeginStateLoad() {}
  void EndStateLoad() {}
  // Clears the user name when it is the default name.
  void ClearDefaultHolderName() {
    if (UserName == DefaultName) UserName.clear();
  }

  std::string UserName;     // the name the user gave
  std::string DefaultName;  // the plugin's or sample's own name
  int32_t PluginKind = pkNone;
  std::unique_ptr<TNativePluginObject> Plugin;  // the hosted plugin, or null
  int32_t LastTweakTimer = 0;  // cleared whenever a parameter of the plugin is changed
  std::string PluginName;      // the loaded plugin's name
  uint32_t Color = 0x565148;
  int32_t IconIndex = 0;
  uint8_t SmartDisable = 0;      // the holder's activity watch
  uint8_t ThreadingAllowed = 1;  // the user allows threaded processing
  int32_t EditorLeft = 0, EditorTop = 0, EditorWidth = 0, EditorHeight = 0;
  int32_t EditorFlags = 0;  // 1 visible, 4 detached, 8 maximized, 0x100 plugin page, 0x200 collapsed
  int32_t EditorTab = 0;
  int32_t Latency = 0;  // the latency the plugin reports, in frames
};

// 0 success; 30 the plugin could not be found or opened; 40 the kind cannot be loaded here.
extern int32_t LastPluginError;

}  // namespace kw
