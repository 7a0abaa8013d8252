// The plugin holder: the base of every channel and effect slot, and the plugin object a
// holder hosts as the engine calls it. The holder keeps the loaded plugin and its library,
// the names, colour and icon the user sees, the plugin's program names, the HolderID (base
// of the event IDs of its data), the stored state of its editor window and its place in the
// list of holders that get idle calls. Loading by kind, the processing lists, smart disable
// and threading are TExPlugin's (engine/ExPlugin.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Stream.h"
#include "platform/DynLib.h"

namespace kw {

// Plugin kinds of a holder.
enum : int32_t { pkNone = -1, pkNative = 2 };
// Kinds of TPluginID: the kinds a project names.
enum : uint8_t {
  pidVSTEffect = 0, pidDXEffect = 1, pidNativeEffect = 2, pidNativeGenerator = 3, pidVSTGenerator = 4,
  pidDXGenerator = 5, pidNotLoadable = 6, pidVST3Effect = 7, pidVST3Generator = 8, pidNone = 255
};
// Message of the plugin's message routine: flags of a parameter's value (bit 4 bipolar,
// bit 2 a 32-bit float 0..1) in the low byte of the answer.
constexpr int32_t kPluginMsgParamFlags = 26;
// Kinds of the plugin's name query (any other kind is the interface's name section itself).
enum : int32_t { pnValueText = 1, pnParamName = 2, pnProgram = 6, pnNoteColour = 8 };
// The name query's buffer holds 260 characters and a terminator.
constexpr size_t kPluginNameMax = 260;
// The voice handle a plugin answers when it refuses a voice; every other value is a handle.
constexpr intptr_t kNoPluginVoice = -1;
// The plugin name of the native plugin-chaining plugin that comes with the program.
constexpr const char* kPluginChainingName = "Veldane Chain";
// Modes of the state operation.
enum : int32_t { psSave = -1, psLoad = 0, psLoadKind1 = 2 };
// A holder's colour at creation and after an effect slot is emptied.
constexpr uint32_t kHolderColour = 0x565148;

// Names a plugin to load.
struct TPluginID {
  std::string Name;      // the plugin's name (ANSI on file)
  std::string FileName;  // full path; empty = derive it
  std::vector<std::array<uint8_t, 16>> ClassIDs;
  uint8_t Kind = pidNone;
  uint8_t Flags = 0;  // bit 4: the plugin is a 64-bit module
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
  // The name query: kind 1 the text of a value of parameter index, kind 2 its name, kind 6 a
  // program's name, kind 8 a note colour group's name.
  virtual std::string GetName(int32_t kind, int32_t index, int32_t value) = 0;
  // The plugin's info flags (0x40: it makes no audio and is never processed).
  virtual int32_t InfoFlags() const { return 0; }
  // The names of the info record; the interface version; the default polyphony.
  virtual std::string LongName() const { return std::string(); }
  virtual std::string ShortName() const { return LongName(); }
  virtual int32_t InfoVersion() const { return 1; }
  virtual int32_t DefaultPolyphony() const { return 0; }
  // The number of output controllers the plugin declares (their names: GetName kind 7).
  virtual int32_t OutputControllerCount() const { return 0; }
  // A processing event (0 tempo, 1 polyphony, 2 pan, 3 volume, 4 pitch).
  virtual int32_t ProcessEvent(int32_t event, int32_t value, int32_t flags) {
    (void)event;
    (void)value;
    (void)flags;
    return 0;
  }
  // The plugin's idle call on the GUI thread.
  virtual void Idle() {}
  // The native window of the plugin's open editor (a child of the editor parent), 0 while the
  // editor is closed.
  virtual intptr_t EditorWindow() const { return 0; }
  // A MIDI message offered to the plugin; it sets message to -1 when it took it.
  virtual void MidiIn(int32_t& message) { (void)message; }
  // The parameter count changed through the plugin's own request.
  virtual void SetParamCount(int32_t count) { (void)count; }
  // The state operation: saves the state into the stream (psSave) or loads it from the
  // stream's position to its end (psLoad, psLoadKind1). A plugin may throw.
  virtual void StateOperation(TStream& stream, int32_t mode) {
    (void)stream;
    (void)mode;
  }

  // ---- Audio, called by the engine on the audio thread or a worker, inside the mixer lock.
  // Processes frames of interleaved stereo from input into output (they may be the same
  // buffer). A plugin that does not process passes its input through.
  virtual void Process(const float* input, float* output, int32_t frames) {
    if (input != output)
      for (int32_t i = 0; i < frames * 2; ++i) output[i] = input[i];
  }
  // Adds a whole generator's output into out; frames may be lowered by the plugin.
  virtual void RenderGenerator(float* out, int32_t& frames) {
    (void)out;
    frames = 0;
  }
  // One call at every engine tick.
  virtual void Tick() {}
  // Starts a voice of the plugin with the note's five parameters (pan -1..1, gain, pitch in
  // cents, mod X, mod Y) and the voice ID; its handle, or kNoPluginVoice when the plugin
  // refuses. A handle is pointer-sized and any other value is the plugin's own (a pointer, an
  // index in the upper bits): it goes back to the plugin unchanged.
  virtual intptr_t TriggerVoice(const float params[5], int32_t voiceID) {
    (void)params;
    (void)voiceID;
    return kNoPluginVoice;
  }
  // The same, telling the plugin the engine voice it names to the host's voice operations.
  virtual intptr_t TriggerVoiceFor(const float params[5], int32_t voiceID, intptr_t engineVoice) {
    (void)engineVoice;
    return TriggerVoice(params, voiceID);
  }
  // The note-off of a voice, and its removal.
  virtual void ReleaseVoice(intptr_t handle) { (void)handle; }
  virtual void KillVoice(intptr_t handle) { (void)handle; }
  // Renders up to frames of a voice into out (stereo); the frames made, fewer when the voice
  // ended.
  virtual int32_t RenderVoice(intptr_t handle, float* out, int32_t frames) {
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
  TDSPPlugin();
  virtual ~TDSPPlugin();
  TDSPPlugin(const TDSPPlugin&) = delete;
  TDSPPlugin& operator=(const TDSPPlugin&) = delete;

  // ---- Virtual operations.
  // Loads the named plugin: 0 when loaded, else LastPluginError.
  virtual int32_t LoadPlugin(const TPluginID& id);
  virtual void UnloadPlugin();
  virtual void ActiveChanged() {}
  virtual void SetActive(bool value);
  virtual void PlacementChanged() {}
  // With a plugin object its short (flags bit 0) or long name; else the plugin's file title,
  // else the holder's own default (a channel's sample name).
  virtual std::string GetDefaultName(int32_t flags) const;
  virtual void SetName(const std::string& name);
  virtual void SetColor(uint32_t colour) { Color = colour; }
  virtual void SetReportedName(const std::string& name) { ReportedName = name; }
  virtual void SetSmartDisable(bool value);
  virtual void TimingChanged() {}
  virtual void TempoChanged() {}
  virtual void BlockSizeChanged() {}
  virtual void PlayingChanged() {}
  virtual void SongPosChanged() {}
  virtual void ProgramsChanged() {}
  virtual void SetProgram(int32_t index);
  virtual void TweakedParamChanged() {}
  // The plugin window fills the editor in; until then only the stored state changes.
  virtual void DestroyEditor(bool keepForm);
  virtual int32_t EditorQuery() { return 0; }
  // Shows (1), hides (0) or toggles (-1) the editor.
  virtual void SetEditorVisible(int32_t mode);
  virtual std::string GetCaption(int32_t flags) const { return GetName(flags); }

  // The base of the holder's event IDs (channel index shl 16, or the mixer-slot ID).
  virtual int32_t HolderID() const { return 0; }
  int32_t ParamEventIDBase() const { return HolderID() + 0x8000; }
  virtual bool IsEffect() const { return false; }
  bool IsLoaded() const { return PluginKind >= 0; }
  // The name event names begin with: an empty holder has none.
  std::string Caption() const { return UserName.empty() && !Plugin ? std::string() : GetName(1); }

  // ---- Names.
  // The user's name when one is set, else the default name.
  std::string GetName(int32_t flags) const;
  void ClearNameIfDefault();
  void ClearDefaultHolderName() { ClearNameIfDefault(); }
  // The name the plugin reports, else the plugin file's title, as a valid file name.
  std::string GetPluginName() const;

  // ---- Loading and the plugin.
  // Without activate the holder stays switched off: its caller finishes opening the plugin
  // first and then calls SetActive, so the audio thread never renders a half-opened plugin.
  void LoadNative(const std::string& file, bool activate = true);
  bool IsSamePlugin(const TPluginID& id) const;
  void Flush();
  void SetProcessMode(int32_t value);
  bool OutputsAudio() const;
  void ReadProgramNames(int32_t count);
  void TrimProgramNames();
  std::string GetParamName(int32_t index) const;
  // Names of the parameters with a name, each with its index.
  std::vector<std::pair<std::string, int32_t>> GetParamNames(int32_t max) const;
  void SetTweakedParam(int32_t index);
  // The object that keeps the plugin's state: the plugin, else the state of a plugin a
  // project named that could not be loaded (kept so that the next save writes it back).
  TNativePluginObject* StateObject() const { return Plugin ? Plugin.get() : MissingState.get(); }
  // Keeps name and state of a plugin a project names that is not installed; the holder
  // stays empty. Form is the state form of the record.
  void KeepMissingPlugin(const std::string& name, int32_t form);
  void ForgetMissingPlugin() {
    MissingState.reset();
    MissingName.clear();
  }
  // The name and kind the project writer stores for the holder.
  std::string StoredPluginName() const { return IsLoaded() || !MissingState ? PluginName : MissingName; }
  int32_t StoredPluginKind() const { return IsLoaded() || !MissingState ? PluginKind : MissingForm; }

  // ---- Editor window. The holder reaches its window through the plugin host hooks; headless
  // there is none and the stored state stands.
  // Makes the window when there is none (the stored state applied, hidden).
  void CreateEditor();
  // Applies the stored state to the window; request 1 shows, 0 hides, -1 keeps the stored
  // visibility.
  void RestoreEditorState(int32_t request);
  // Records the window's visibility, place, sheet and states in the editor fields.
  void SaveEditorState();
  void StoreEditorState() { SaveEditorState(); }
  bool EditorVisible() const { return (EditorFlags & 1) != 0; }
  bool Compact() const { return (EditorFlags & 0x100) != 0; }
  // The settings button's state: compact (only the plugin's editor) when the holder has a
  // plugin and the button is up.
  void SetCompact(bool settingsDown);
  // The plugin reported a new editor size: the window measures the editor again.
  void EditorSizeChanged();
  // The window reloads its controls from the holder.
  void RefreshEditor();
  void SetEditorParent(intptr_t handle);
  // The editor floats on the desktop (true) or sits in the main window's work panel. Without
  // a window the stored flag turns over and the stored place keeps its spot on the screen.
  void SetDetached(bool detached);
  // Brackets a state load; the holder refreshes afterwards.
  void BeginStateLoad() {}
  void EndStateLoad() {}

  // ---- Idle calls.
  void UpdateIdleList(bool wanted);
  // Takes the holder out of every processing list (engine/ExPlugin.h keeps them).
  void RemoveFromProcessingLists();

  std::unique_ptr<TNativePluginObject> Plugin;  // the hosted plugin, or null
  int32_t PluginKind = pkNone;
  int32_t NumParams = 0;
  int32_t TweakedParam = -1;
  std::string UserName;      // the name the user gave
  std::string PluginName;    // the plugin file's title
  std::string ReportedName;  // the name the plugin reports for itself
  std::string DefaultName;   // the holder's own default (a channel's sample name)
  uint32_t Color = kHolderColour;
  int32_t IconIndex = 0;
  TLibHandle LibHandle = nullptr;
  std::string PluginFile;    // full path of the loaded library
  std::vector<std::string> ProgramNames;
  int32_t SilenceCount = 0;  // frames of silence counted by smart disable
  uint8_t SmartDisable = 0;  // the user's smart-disable switch
  uint8_t IdleMode = 1;      // 0 never, 1 while the editor is shown, else always
  uint8_t Active = 0;
  uint8_t IsMixerSlot = 0;
  uint8_t ThreadingAllowed = 1;  // the user allows threaded processing
  int32_t LastTweakTimer = 0;    // cleared whenever a parameter of the plugin is changed
  int32_t EditorLeft = 0, EditorTop = 0, EditorWidth = 0, EditorHeight = 0;
  int32_t EditorFlags = 0;  // 1 visible, 4 detached, 8 maximized, 0x100 plugin page, 0x200 collapsed
  int32_t EditorTab = 0;
  intptr_t EditorParent = 0;
  int32_t Latency = 0;  // the latency the plugin reports, in frames

 protected:
  std::unique_ptr<TNativePluginObject> MissingState;
  std::string MissingName;
  int32_t MissingForm = pkNative;
};

// 0 success; 30 the plugin could not be found or opened; 40 the kind cannot be loaded here.
extern int32_t LastPluginError;
// 4 while the Settings option "Detach all plugins" is on, else 0.
extern int32_t DefaultHolderFlags;
// The main GUI scale the default editor positions follow (the display scaling sets it).
extern double HolderGUIScale;
// The interpolation size in points (1, 3, 8, 12, 16, 32, 64 or 128) and the render mode
// (0 live, 17 rendering, 19 rendering in high quality) the plugins are told.
extern int32_t PluginInterpolationPoints;
extern int32_t PluginRenderMode;
// Holders whose plugin gets idle calls (GUI thread only).
extern std::vector<TDSPPlugin*> IdleHolders;
// Idle calls to every holder of IdleHolders, the last first (the main window's GUI tick).
void IdleAllPlugins();
// Next default editor position of a new holder, 0..7.
extern int32_t CascadeIndex;

}  // namespace kw
