// A wrapped VST 2 plugin: loads the plugin's shared object, opens the effect it returns, answers
// the plugin's requests to the host, and drives processing, parameters, programs and editor.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/QuickList.h"
#include "engine/vst/BaseAudioPlugin.h"
#include "engine/vst/VSTPanel.h"
#include "engine/vst/Vst2Abi.h"

namespace kw {

class TVSTPlugin;

// The message of the exception being handled (called inside a catch block).
std::string ExceptionText();

// The category text of a plugin category; an unknown one gives "synth" or "effect".
std::string VstCategoryName(int32_t category, bool isSynth);

struct TVSTSnapshot {
  bool Valid = false;
  int32_t Program = -1;
  std::string ProgramName;
  std::string Folder;
  std::vector<uint8_t> Data;  // the program chunk, or one float per parameter
};

// A key as a VST 2 editor takes it: the character (lower case), the plugin interface's
// virtual key for keys without one, and its modifier bits (1 Shift, 2 Alt, 8 Ctrl).
struct TVstKey {
  int32_t Character = 0;
  int32_t VirtualKey = 0;
  int32_t Modifiers = 0;
};
// The key of a key press or release message (0x100/0x104 down, 0x101/0x105 up) with the
// program's key code and the modifiers held (1 Shift, 2 Alt, 8 Ctrl); false for other messages
// and for keys the interface has no name for.
bool VstKeyOfMessage(uint32_t message, uintptr_t keyCode, int32_t modifiers, TVstKey& key, bool& down);

class TVSTPluginEditor : public TBaseAudioPluginEditor {
 public:
  explicit TVSTPluginEditor(TVSTPlugin* plugin);
  ~TVSTPluginEditor() override;

  void Open(intptr_t parent, int32_t x, int32_t y) override;
  void Close() override;
  void SetVisible(bool value) override;
  void SetPosition(int32_t x, int32_t y) override;
  void UpdateSize() override;
  intptr_t GetWindow() override { return Panel ? Panel->Window() : 0; }
  void Idle() override;

  // A message the editor's window heard from the window it sits in (keys 0xBD00..0xBD09):
  // the plugin's answer, 0 when it did not take it.
  intptr_t EditorMessage(uint32_t message, uintptr_t wParam, int32_t modifiers);
  // Resizes the panel at its present position (the plugin asked for a new size).
  void ResizePanel(int32_t width, int32_t height);

  int32_t ResizeDepth = 0;
  std::unique_ptr<TVSTPanel> Panel;

 private:
  TVSTPlugin* VST;
};

class TVSTPlugin : public TBaseAudioPlugin {
 public:
  // Loads and opens the plugin the record names; on any failure Effect stays null.
  TVSTPlugin(TAudioPluginHostIf* host, int32_t shellID, const TPluginTiming& timing, const TPluginLoadInfo& info);
  ~TVSTPlugin() override;

  // The plugin's entry function among the module's exports, first spelling found wins.
  virtual VstPluginEntryProc FindEntryPoint(void* module);
  static intptr_t VstHostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                  float opt);

  void UpdateInfo() override;
  void EnumShellPlugins() override;
  std::string GetCategoryText() override;
  std::string GetVersionText() override;
  int32_t GetUniqueID() override { return Effect ? Effect->uniqueID : 0; }
  bool IsSameFile(const TPluginLoadInfo& info) override;

  void SetActive(bool value) override;
  void Reset() override;
  void SetSampleRate(int32_t rate) override;
  void SetBlockSize(int32_t frames) override;
  void SetTempo(double tempo) override;
  void SetPlaying(bool value) override;
  void QueueMIDI(int32_t port, int32_t message, int32_t offset) override;
  void NoteOn(int32_t channel, double note, int32_t velocity, int32_t offset, bool realtime = false) override;
  void NoteOff(int32_t channel, double note, int32_t velocity, int32_t offset, bool realtime = false) override;
  // Hands the queued events to the plugin, then processes; allocates nothing.
  void Process(float** inputs, float** outputs, int32_t frames) override;
  void ProcessDouble(double** inputs, double** outputs, int32_t frames) override;
  std::string GetParamName(int32_t index) override;
  std::string GetParamLabel(int32_t index) override;
  std::string GetParamDisplay(int32_t index, bool graphic) override;
  float GetParameter(int32_t index) override;
  void SetParameter(int32_t index, bool force, bool notify, float value) override;
  int32_t GetProgram() override;
  std::string GetProgramName(int32_t index, bool flag = false) override;
  void SetProgram(int32_t index) override;
  void RenameProgram(int32_t index, std::string& name, bool notify) override;
  void StoreSnapshot() override;
  void RecallSnapshot() override;
  void SetProperties(int32_t index, bool value) override;
  std::string GetMidiKeyName(int32_t note) override;
  bool KeyDown(uint32_t key) override;
  bool KeyUp(uint32_t key) override;
  bool MouseWheel(int32_t delta) override;
  void SendVendorValue(int32_t value) override;
  void Idle() override;
  void SaveRestoreState(TStream* stream, bool save) override;
  void LoadCubasePreset(TStream* stream) override;
  void SaveCubasePreset(TStream* stream, bool oneProgram) override;
  void LoadVST3Preset(TStream* stream) override;

  // A request to the plugin, the floating-point state reset afterwards.
  intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0);
  // A text request into a 513-byte buffer that starts empty and always ends with a zero.
  std::string DispatchText(int32_t opcode, int32_t index = 0, intptr_t value = 0);

  // Loading and state.
  bool Constructing = false;
  std::atomic<bool> Destroying{false};
  bool WantsMIDI = false;
  bool InNeedIdle = false;
  std::string PluginFolder;  // the whole folder of the module, with a trailing "/"
  void* Module = nullptr;
  std::atomic<bool> IdleRequested{false};
  std::atomic<bool> NeedsIdle{false};
  std::atomic<bool> TransportChanged{false};
  std::atomic<bool> TempoChanged{false};
  uint32_t TimeBase = 0;
  std::vector<std::string> ProgramNameCache;
  std::vector<std::string> ParamNameCache;
  int64_t IdleCount = 0;
  VstTimeInfo TimeInfo{};
  bool UsesChunks = false;
  bool Restoring = false;
  TVSTSnapshot CurrentSnapshot, StoredSnapshot;
  std::vector<TVSTSnapshot> ProgramSnapshots;  // VST 1 plugins without chunks
  int32_t ProgramTrackDepth = 0;
  bool InGetChunk = false;
  bool DisplayUpdateDeferred = false;
  AEffect* Effect = nullptr;
  int32_t UniqueID = 0;
  std::string FirstProgramName;
  bool IsVST1 = false;
  int32_t VSTVersion = 0;

 private:
  void Load(int32_t shellID);
  void OpenEffect();
  void ReadNames();
  void ReadPins();
  void CheckLatency();
  intptr_t HostRequest(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
  intptr_t GetTime(intptr_t filter, void* ptr);
  void ProcessEventsFromPlugin(const VstEvents* events);
  void UpdateDisplay();
  void SizeWindow(int32_t width, int32_t height);
  void SaveState(TStream& s);
  void RestoreState(TStream& s);
  // Carries out a display update the plugin asked for while it could not run.
  void RunDeferredDisplayUpdate();
  // The message with each "%s" replaced by the plugin's name.
  std::string WithName(const std::string& text) const;
  void QueueEvent(const VstMidiEvent& event);
  void QueueNote(int32_t status, int32_t channel, double note, int32_t velocity, int32_t offset, bool realtime);
  void PrepareEvents();
  void FinishEvents();
  bool SendKey(int32_t opcode, uint32_t key);
  // Programs and snapshots.
  void SelectProgram(int32_t index);
  void SetProgramName(int32_t index, const std::string& name, bool notify);
  std::string ReadProgramName(int32_t index, bool force);
  void TakeSnapshot(TVSTSnapshot& s);
  void ApplySnapshot(const TVSTSnapshot& s);
  static void ClearSnapshot(TVSTSnapshot& s);
  void SnapshotAllPrograms();
  void TrackProgram();

  // Events waiting for the next processing call. The queuing side grows everything a block
  // can need, so Process only swaps the two lists under the lock and points the block at them.
  std::mutex EventLock;
  TBufList QueueA{40, true}, QueueB{40, true};
  TBufList* EventQueue = &QueueA;  // being filled
  TBufList* InFlight = &QueueB;    // handed to the plugin in the current call
  std::vector<uint8_t> BlockA, BlockB;
  std::vector<uint8_t>* EventBlock = &BlockA;       // used by Process
  std::vector<uint8_t>* PendingBlock = nullptr;     // a larger one the queue side made
  int32_t EventBlockCapacity = 0;                   // events the newest block holds
};

}  // namespace kw
