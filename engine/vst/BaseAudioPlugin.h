// The common base of every wrapped audio plugin: what a host must know about a loaded plugin,
// the plugin's editors and shell sub-plugins, and the host object every request from the
// plugin to the program goes through. The VST 2 wrapper (engine/vst/VSTPlugin.h) derives from
// it; this folder stands on core/ and platform/ only, so a wrapper plugin can link it alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/AbcStringlist.h"
#include "core/Stream.h"

namespace kw {

class TBaseAudioPlugin;
class TBaseAudioPluginEditor;
class TShellPluginInfoList;

// Load flags of the plugin information record.
constexpr int32_t kLoadShellID = 2;    // the creator passes the shell sub-plugin's unique ID
constexpr int32_t kLoadShellList = 4;  // the record carries a ready list of sub-plugins
constexpr int32_t kLoadFence = 16;     // asks for the module to be fenced (nothing to do here)

// The record a wrapped plugin is created from.
struct TPluginLoadInfo {
  int32_t Kind = 0;
  // Room for 260 bytes and the terminator, the same as FileName.
  char Name[261] = {};
  char FileName[261] = {};
  uint8_t ClassID[16] = {};
  int32_t LoadFlags = 0;
  // Copying the record copies this pointer, not the list, so the list must outlive any use made of
  // it through the copy.
  TShellPluginInfoList* ShellList = nullptr;
  int32_t ShellID = 0;
};
// Fills a record's name and file name (cut to 260 bytes).
void SetLoadInfoTexts(TPluginLoadInfo& info, const std::string& name, const std::string& fileName);

// The timing a plugin is created with.
struct TPluginTiming {
  int32_t SampleRate = 44100;
  int32_t BlockSize = 512;
  double Tempo = 120;
  int32_t StepsPerBar = 16;
  // With the defaults a bar has 16 / 4 = 4 beats and a step has 96 / 4 = 24 ticks.
  int32_t StepsPerBeat = 4;
  int32_t PPQ = 96;
};

// One sub-plugin of a shell. Records in a TShellPluginInfoList are created by AddOrUpdate and
// deleted by Clear, so callers must not free them.
struct TShellPluginInfo {
  int32_t Kind = 0;
  int32_t ShellID = 0;
  std::string Name;
  uint8_t ClassID[16] = {};
  int32_t Inputs = 0;
  int32_t Outputs = 0;
};

// The sub-plugins of a shell, looked up by name without regard to case.
class TShellPluginInfoList {
 public:
  TShellPluginInfoList();
  ~TShellPluginInfoList();
  // A member-wise copy would leave two lists deleting the same records; Assign makes separate
  // records instead.
  TShellPluginInfoList(const TShellPluginInfoList&) = delete;
  TShellPluginInfoList& operator=(const TShellPluginInfoList&) = delete;

  // Finds the name first and then overwrites every field of its record, or adds a new one. An
  // empty name adds nothing, and a null classID stores sixteen zero bytes.
  void AddOrUpdate(const std::string& name, int32_t kind, int32_t shellID, const uint8_t* classID, int32_t inputs,
                   int32_t outputs);
  // Replaces the contents with fresh copies of the other list's records. Pointers taken from this
  // list before the call become invalid.
  void Assign(const TShellPluginInfoList& other);
  void Clear();
  int Count() const { return List.Count(); }
  TShellPluginInfo* GetItems(int index) const;  // null outside 0..Count-1
  // A negative result means that the name is not in the list. An index can shift when another name
  // is added, because the entries are kept sorted.
  int IndexOf(const std::string& name) const { return List.FindSorted(name); }
  std::string Text;

 private:
  // Each entry's object is a TShellPluginInfo owned by this class; the casts in the methods rely
  // on nothing else being stored here.
  TAbcStringlist List;
};

// The 44-byte song position record a host fills for the time information.
struct TSongPosInfo {
  double Unused0 = 0;
  double PPQPos = 0;
  int32_t SamplesPerClock = 0;
  uint8_t Unused1[8] = {};
  double CycleStart = 0;
  double CycleEnd = 0;
};
// Single-bit values, so several can be combined in the what argument of GetSongPosInfo.
constexpr int32_t kSongPosPPQ = 1, kSongPosClock = 2, kSongPosCycle = 8;

// What a wrapped plugin asks of the program, in slot order. Declares and implements nothing.
class TAudioPluginHostIf {
 public:
  // Lets a host be destroyed through this interface. A plugin does not delete the host it was
  // given.
  virtual ~TAudioPluginHostIf() = default;
  // The numbers at the line ends are slot positions, so inserting an operation between two others
  // would shift all the later ones.
  virtual void ParamChanged(int32_t index, float value) = 0;                                     // 0
  virtual void EditorChanged(int32_t kind) = 0;                                                  // 1
  virtual void ShowHint(const std::string& text, int32_t kind) = 0;                              // 2
  virtual void GetSongPosInfo(int32_t what, TSongPosInfo& info) = 0;                             // 3
  virtual void MIDIOut(int32_t message, int32_t port) = 0;                                       // 4
  virtual void SysExOut(int32_t port, int32_t size, const void* data) = 0;                       // 5
  // Taking the array by reference fixes its length at compile time, so an array of another size
  // does not compile.
  virtual intptr_t RequestA(const intptr_t (&values)[11]) = 0;                                   // 6
  virtual intptr_t RequestB(const intptr_t (&values)[8]) = 0;                                    // 7
  virtual intptr_t RequestC(const intptr_t (&values)[5]) = 0;                                    // 8
  virtual void Slot9() = 0;                                                                      // 9
  virtual void RequestD() = 0;                                                                   // 10
  virtual intptr_t Query(intptr_t a, intptr_t b) = 0;                                           // 11
  virtual void Log(const std::string& text, bool important, int32_t flag, int32_t indent) = 0;  // 12
  // Called in pairs, true and then false, around work such as queueing a note.
  virtual void Lock(bool on) = 0;                                                                // 13
  virtual bool CanAutomate(int32_t index) = 0;                                                   // 14
  virtual void PluginChanged(int32_t what, int32_t flag) = 0;                                    // 15
  virtual int32_t PinConnected(int32_t index, bool isInput) = 0;                                 // 16
  virtual void LatencyChanged(int32_t kind) = 0;                                                 // 17
  virtual void IdleRequest() = 0;                                                                // 18
  virtual void IOChanged() = 0;                                                                  // 19
  virtual int32_t MessageBox(const std::string& text, int32_t flags) = 0;                        // 20
  virtual intptr_t Slot21() = 0;                                                                 // 21
  virtual intptr_t Slot22() = 0;                                                                 // 22
  virtual intptr_t Slot23() = 0;                                                                 // 23
  virtual intptr_t Slot24() = 0;                                                                 // 24
  virtual intptr_t Slot25() = 0;                                                                 // 25
  virtual intptr_t Slot26() = 0;                                                                 // 26
  virtual bool CanResizeEditor(TBaseAudioPluginEditor* editor) = 0;                              // 27
  virtual intptr_t Slot28() = 0;                                                                 // 28
  virtual intptr_t Slot29() = 0;                                                                 // 29
  virtual void VendorEvents(const void* block, int32_t size) = 0;                                // 30
};

// The defaults of the 20 operations a host may leave alone.
class TBaseAudioPluginHost : public TAudioPluginHostIf {
 public:
  // The three array requests, VendorEvents and Slot22 to Slot29 except CanResizeEditor get no
  // default here, so a host class must supply them before it can be created.
  void ParamChanged(int32_t, float) override {}
  void EditorChanged(int32_t) override {}
  void ShowHint(const std::string&, int32_t) override {}
  // Resets the whole record, so a caller reads zeros rather than whatever it held before the call.
  void GetSongPosInfo(int32_t, TSongPosInfo& info) override { info = TSongPosInfo(); }
  void MIDIOut(int32_t, int32_t) override {}
  void SysExOut(int32_t, int32_t, const void*) override {}
  void Slot9() override {}
  void RequestD() override {}
  intptr_t Query(intptr_t, intptr_t) override { return 0; }
  void Log(const std::string&, bool, int32_t, int32_t) override {}
  // Does no locking, so a host whose queue is shared between threads has to override it.
  void Lock(bool) override {}
  // Permits every parameter, which leaves the decision to the plugin's own kPropCanAutomate
  // switch.
  bool CanAutomate(int32_t) override { return true; }
  void PluginChanged(int32_t, int32_t) override {}
  int32_t PinConnected(int32_t, bool) override { return 0; }
  void LatencyChanged(int32_t) override {}
  void IdleRequest() override {}
  void IOChanged() override {}
  // Shows nothing, so ReportCrash is silent with a host that keeps this default.
  int32_t MessageBox(const std::string&, int32_t) override { return 0; }
  intptr_t Slot21() override { return 0; }
  bool CanResizeEditor(TBaseAudioPluginEditor*) override { return true; }
};

// The host of a plugin created without one: every request goes nowhere.
class TDummyHost : public TBaseAudioPluginHost {
 public:
  // Together with the overrides below it completes the eleven operations that the base leaves
  // abstract, which makes this class creatable.
  intptr_t RequestA(const intptr_t (&)[11]) override { return 0; }
  intptr_t RequestB(const intptr_t (&)[8]) override { return 0; }
  intptr_t RequestC(const intptr_t (&)[5]) override { return 0; }
  intptr_t Slot22() override { return 0; }
  intptr_t Slot23() override { return 0; }
  intptr_t Slot24() override { return 0; }
  intptr_t Slot25() override { return 0; }
  intptr_t Slot26() override { return 0; }
  intptr_t Slot28() override { return 0; }
  intptr_t Slot29() override { return 0; }
  void VendorEvents(const void*, int32_t) override {}
};

// Base of a plugin's editor window. It only records parent, bounds and flags; a derived editor
// does the real window work in the virtual methods. The plugin owns its editors once they are
// passed to AddEditor, while the editor keeps a plain pointer back.
class TBaseAudioPluginEditor {
 public:
  explicit TBaseAudioPluginEditor(TBaseAudioPlugin* plugin) : Plugin(plugin) {}
  // Must be virtual, because the plugin frees derived editors through pointers to this class.
  virtual ~TBaseAudioPluginEditor() = default;

  // Closes an editor that is still open before taking the new parent and position. An override has
  // to set IsOpen itself, as the base version leaves it false.
  virtual void Open(intptr_t parent, int32_t x, int32_t y);
  virtual void Close();
  virtual void SetVisible(bool value) { Visible = value; }
  virtual void SetPosition(int32_t x, int32_t y) {
    X = x;
    Y = y;
  }
  virtual void SetBounds(int32_t x, int32_t y, int32_t width, int32_t height);
  virtual void Slot5() {}
  virtual void UpdateSize() {}
  // The default of 0 stands for an editor without a window.
  virtual intptr_t GetWindow() { return 0; }
  virtual void GetSizeLimits(int32_t (&rect)[4], int32_t (&point)[2]);
  // Reached through RefreshEditors, subject to RefreshOnlyWhenForced.
  virtual void Idle() {}
  virtual void Slot10() {}

  // Not owned. The plugin frees its editors in its destructor body, when its own fields still
  // exist but the derived part of the plugin is already gone.
  TBaseAudioPlugin* Plugin;
  std::string Name;
  std::string Text;
  int32_t Value = 0;
  bool EditorFlag = false;
  int32_t X = 0, Y = 0, Width = 0, Height = 0;
  bool IsOpen = false;
  intptr_t Parent = 0;
  // True by default, so RefreshEditors(false) passes over an editor unless this has been cleared.
  bool RefreshOnlyWhenForced = true;
  bool Visible = true;
};

// The pin a plugin declares (one or two channels).
struct TPluginPin {
  char Label[64] = {};
  int32_t Channels = 1;
  // InitPinStates copies this into the Enabled flag of the pin's state.
  bool Active = true;
};
// The changeable side of a pin, kept apart from its declaration. Entry i belongs to pin i of the
// matching pin vector.
struct TPluginPinState {
  int32_t Value = 0;
  bool Enabled = true;
};

// Capability bits given to the host.
constexpr uint32_t kCapsAlways = 0x1 | 0x4 | 0x8 | 0x10 | 0x200 | 0x800 | 0x1000 | 0x2000 | 0x20000 | 0x200000;
// This and the three bits below are clear in kCapsAlways, so each can be added to it
// independently.
constexpr uint32_t kCapsReplacing = 0x100;
constexpr uint32_t kCapsDouble = 0x400;
constexpr uint32_t kCapsManyInputs = 0x80;
constexpr uint32_t kCapsManyOutputs = 0x40;

// Option switches (Properties).
enum TPluginProperty : int32_t {
  // The values serve both as indexes into Properties and as bit numbers in GetPropertyBits, so
  // renumbering them would change the meaning of bits already handed out. Indexes 0, 3 and 4 have
  // no name but still have a place in the array.
  kPropCanAutomate = 1,
  kPropCycleInTime = 2,
  kPropSnapshotStored = 5,
  kPropAllPrograms = 6,
  kPropFocusReturn = 7,
  kPropEditorIdle = 8,
  kPropFollowPrograms = 9,
  kPropKeepFloatState = 10,
  // Must stay one above the highest switch: it sizes Properties and bounds the checks and loops
  // over it.
  kPropertyCount = 11
};

// Calls run in two directions. Methods such as ShowHint, LockHost and IOChanged pass a request
// from the plugin to Host; the rest, such as Process, SetTempo and SetParameter, are called on the
// plugin, and their defaults do little more than store the value. A wrapper overrides the methods
// its format supports and can build on the defaults for timing and notes.
class TBaseAudioPlugin {
 public:
  // A null host gives a private TDummyHost; info may be null.
  TBaseAudioPlugin(TAudioPluginHostIf* host, const TPluginTiming& timing, const TPluginLoadInfo* info);
  virtual ~TBaseAudioPlugin();
  // The plugin is the sole owner of its editors and possibly of its host, so it cannot be copied.
  TBaseAudioPlugin(const TBaseAudioPlugin&) = delete;
  TBaseAudioPlugin& operator=(const TBaseAudioPlugin&) = delete;

  // Throws std::out_of_range for a bad index; a negative one becomes a huge size_t and is rejected
  // in the same way.
  TBaseAudioPluginEditor* GetEditors(int index) const { return Editors.at(static_cast<size_t>(index)).get(); }
  int EditorCount() const { return static_cast<int>(Editors.size()); }
  // Takes the editor over; an editor already in the list is kept once.
  void AddEditor(TBaseAudioPluginEditor* editor);
  // Frees the last added editor first and leaves the list empty, so calling it again does nothing.
  void FreeEditors();
  void RefreshEditors(bool force);
  // Fill InputPins and OutputPins first, because the state vectors take their sizes from them. A
  // negative first index counts as 0.
  void InitPinStates(int32_t firstInput, int32_t firstOutput);
  void ReportCrash(const std::string& text);

  // Slots 0-93.
  virtual void EditorChanged(int32_t kind) { Host->EditorChanged(kind); }
  // Last step of a parameter notification: SetParameter calls ParamChanged, which calls this. An
  // override of ParamChanged can thus act before the host hears of the change.
  virtual void DoParamChanged(int32_t index, float value) { Host->ParamChanged(index, value); }
  virtual void RequestIdle() { Host->IdleRequest(); }
  virtual void ShowHint(const std::string& text, int32_t kind) { Host->ShowHint(text, kind); }
  virtual void NotifyChanged(int32_t what, int32_t flag) { Host->PluginChanged(what, flag); }
  virtual void SendMIDIOut(int32_t message, int32_t port) { Host->MIDIOut(message, port); }
  virtual void SendSysExOut(int32_t port, int32_t size, const void* data) { Host->SysExOut(port, size, data); }
  virtual intptr_t ForwardRequestA(const intptr_t (&v)[11]) { return Host->RequestA(v); }
  virtual intptr_t ForwardRequestB(const intptr_t (&v)[8]) { return Host->RequestB(v); }
  virtual intptr_t ForwardRequestC(const intptr_t (&v)[5]) { return Host->RequestC(v); }
  virtual void ForwardRequestD() {
    // Cleared before the host is called, so a new request raised during the call is not wiped out
    // afterwards.
    RequestPending = false;
    Host->RequestD();
  }
  virtual intptr_t HostQuery(intptr_t a, intptr_t b) { return Host->Query(a, b); }
  virtual void IOChanged() { Host->IOChanged(); }
  // Each call with true needs a matching call with false; QueueNoteMessage brackets QueueMIDI this
  // way.
  virtual void LockHost(bool on) { Host->Lock(on); }
  virtual void LatencyChanged(int32_t kind) { Host->LatencyChanged(kind); }
  // Both the host and the plugin's own switch must agree. The host is asked even when the switch
  // is off.
  virtual bool CanAutomate(int32_t index) { return Host->CanAutomate(index) && Properties[kPropCanAutomate]; }
  virtual int32_t PinConnected(int32_t index, bool isInput) { return Host->PinConnected(index, isInput); }
  // An index outside 0..kPropertyCount-1 reads as false, and SetProperties ignores it.
  virtual bool GetProperties(int32_t index) const;
  virtual void SetProperties(int32_t index, bool value);
  virtual void RefreshInfoIf(bool flag) {
    if (flag) UpdateInfo();
  }
  // Fencing asks for no import patch, no error-mode change and no crash handler on Linux: a
  // plugin's fault ends the process by its signal like any other.
  virtual void FenceModule(void*) {}
  virtual void UnfenceModule(void*) {}
  virtual bool Slot22() { return true; }
  // The default leaves the output buffers untouched, as does Process, so a plugin that makes sound
  // must override the one its host calls.
  virtual void ProcessDouble(double** inputs, double** outputs, int32_t frames) {}
  virtual void Process(float** inputs, float** outputs, int32_t frames) {}
  virtual void Slot25() {}
  virtual void Slot26() {}
  virtual void Reset() {}
  virtual void Slot28() {}
  // NoteOn and NoteOff end here with the host lock already held. The default drops the message, so
  // a plugin that takes notes needs an override.
  virtual void QueueMIDI(int32_t port, int32_t message, int32_t offset) {}
  // The default argument comes from the static type of the pointer used, so an override should
  // repeat the same default. The base ignores realtime.
  virtual void NoteOn(int32_t channel, double note, int32_t velocity, int32_t offset, bool realtime = false);
  virtual void NoteOff(int32_t channel, double note, int32_t velocity, int32_t offset, bool realtime = false);
  virtual void Slot32() {}
  virtual void Slot33() {}
  virtual void SetSampleRate(int32_t rate);
  // No recompute is needed, because the tick length does not depend on the block size.
  virtual void SetBlockSize(int32_t frames) { BlockSize = frames; }
  virtual void SetTempo(double tempo);
  // Updates TicksPerStep before recomputing SamplesPerTick, which is derived from it.
  virtual void SetTimeSignature(int32_t stepsPerBar, int32_t stepsPerBeat, int32_t ppq);
  virtual void SetPlaying(bool value) { Playing = value; }
  virtual void SetSongPos(int32_t samples, bool jumped);
  virtual std::string GetMidiKeyName(int32_t note) { return std::string(); }
  virtual void SetProcessFlags(int32_t value) { ProcessFlags = value; }
  virtual void SetLatencies(int32_t in, int32_t out) {
    InputLatency = in;
    OutputLatency = out;
  }
  virtual void Slot43(float value) { Float43 = value; }
  virtual void Slot44() {}
  virtual void Slot45() {}
  // The whole state at the stream's position: written when save, else read back.
  virtual void SaveRestoreState(TStream* stream, bool save) {}
  virtual void Idle() {}
  virtual void Slot48() {}
  virtual void Slot49(int32_t value) { Int49 = value; }
  virtual std::string GetParamName(int32_t index) { return std::string(); }
  virtual std::string GetParamDisplay(int32_t index, bool graphic) { return std::string(); }
  virtual std::string GetParamLabel(int32_t index) { return std::string(); }
  virtual float GetParameter(int32_t index) { return 0.0f; }
  // The base stores no value and ignores force; it only passes on the notification when notify is
  // set.
  virtual void SetParameter(int32_t index, bool force, bool notify, float value) {
    if (notify) ParamChanged(index, value);
  }
  virtual void ParamChanged(int32_t index, float value) { DoParamChanged(index, value); }
  virtual void Slot56() {}
  virtual void Slot57() {}
  virtual void Slot58() {}
  virtual int32_t Slot59() { return 0; }
  virtual void Slot60() {}
  virtual std::string Slot61() { return std::string(); }
  virtual int32_t GetProgram() { return 0; }
  virtual std::string GetProgramName(int32_t index, bool flag = false) { return std::string(); }
  virtual void SetProgram(int32_t index) {}
  // name is a reference, so an override can hand back an adjusted text. The base leaves it
  // unchanged and at most notifies the host.
  virtual void RenameProgram(int32_t index, std::string& name, bool notify) {
    if (notify) NotifyChanged(1, 1);
  }
  virtual void LoadCubasePreset(TStream* stream) {}
  virtual void SaveCubasePreset(TStream* stream, bool oneProgram) {}
  virtual void LoadVST3Preset(TStream* stream) {}
  virtual void StoreSnapshot() {}
  virtual void RecallSnapshot() {}
  virtual int32_t Slot71() { return 0; }
  virtual void SetActive(bool value) { Active = value; }
  virtual bool IsSameFile(const TPluginLoadInfo& info) { return false; }
  virtual std::string GetVersionText() { return "1"; }
  virtual std::string GetCategoryText() { return std::string(); }
  virtual int32_t GetUniqueID() { return 0; }
  // Not virtual, but it reads through the virtual GetProperties, just as SetPropertyBits writes
  // through SetProperties, so overrides of those see every switch.
  void GetPropertyBits(int32_t& mask, int32_t& bits) const;
  void SetPropertyBits(int32_t mask, int32_t bits);
  virtual bool KeyDown(uint32_t key) { return false; }
  virtual bool KeyUp(uint32_t key) { return false; }
  virtual void Slot81(int32_t value) { Int81 = value; }
  virtual void Slot82() {}
  virtual void SendVendorValue(int32_t value) {}
  virtual void UpdateInfo() {}
  virtual void EnumShellPlugins() {}
  virtual void SetPinEnabled(bool isInput, int32_t index, bool value);
  virtual void Slot87() {}
  virtual void Log(const std::string& text, bool important = false, int32_t flag = 0, int32_t indent = 0) {
    Host->Log(text, important, flag, indent);
  }
  virtual bool MouseWheel(int32_t delta) { return false; }
  virtual void Slot90() {}
  virtual void Slot91() {}
  virtual void Slot92() {}
  virtual intptr_t Slot93(intptr_t) { return 0; }

  // Fields, in the order the program's other parts read them.
  std::vector<std::unique_ptr<TBaseAudioPluginEditor>> Editors;
  TShellPluginInfoList ShellPlugins;
  // Zero-initialised; the constructor then turns on four of the switches.
  bool Properties[kPropertyCount] = {};
  std::string VendorName;
  std::string Texts[3];
  // Samples per tick, derived from SampleRate, Tempo and TicksPerStep. Code that writes those
  // fields directly must call RecomputeSamplesPerTick to keep it in step.
  double SamplesPerTick = 1.0;
  double TicksPerStep = 1.0;
  // Set by SetSongPos and not cleared by it; whoever handles the jump has to reset it.
  std::atomic<bool> PositionJumped{false};
  int32_t InputLatency = 0, OutputLatency = 0;
  // Not null after construction. It points either to the caller's host, which must outlive the
  // plugin, or to OwnHost.
  TAudioPluginHostIf* Host;
  std::string Name;
  std::string InfoName;
  bool Opened = false;
  bool Active = false;
  bool RequestPending = false;
  bool CallbacksOff = false;
  bool NoOwnEditor = false;
  // The plugin's own copy of the load record; it keeps its default values when the constructor
  // gets a null info.
  TPluginLoadInfo Info;
  int32_t SampleRate = 0;
  int32_t BlockSize = 0;
  double Tempo = 0;
  int32_t StepsPerBar = 0, StepsPerBeat = 0, PPQ = 0;
  bool Playing = false;
  int32_t SongPos = 0;
  int32_t ProcessFlags = 512;
  int32_t Int49 = 48;
  int32_t NumParams = 0;
  std::vector<TPluginPin> InputPins, OutputPins;
  // Sized by InitPinStates. Changing the pin vectors later does not resize these.
  std::vector<TPluginPinState> InputPinStates, OutputPinStates;
  bool HasEditor = false;
  bool AcceptsMIDI = false;
  bool IsEffect = false, IsSynth = false;
  uint32_t Capabilities = 0;
  int32_t Latency = 0;
  bool IsShell = false;
  uint8_t ClassID[16] = {};
  int32_t Int81 = 0;
  float Float43 = -1.0f;
  int32_t NumPrograms = 0;

 protected:
  void RecomputeSamplesPerTick();
  // The base's note message: channel | status, note × 256, velocity × 65536.
  void QueueNoteMessage(int32_t status, int32_t channel, double note, int32_t velocity, int32_t offset);

 private:
  // Filled only when the constructor receives a null host. As the last member it is destroyed
  // first, so an editor that still needs Host must be gone by then; the destructor body sees to
  // that.
  std::unique_ptr<TDummyHost> OwnHost;
};

// A note value as a MIDI key: nearest integer (halves to even), held to 0..127.
int32_t NoteKey(double note);

}  // namespace kw
