/*
 * Wraps one VST 2 plugin library: loads it, talks to it through the dispatcher of its effect
 * record and answers the requests it sends back. Construction finds and calls the entry function,
 * opens the effect, reads names and snapshots, then collects pins and capabilities. Dispatch
 * carries calls into the plugin, and VstHostCallback is the way back, finding the wrapper through
 * a pointer stored in the effect record. Both can nest, so flags such as Restoring, InGetChunk and
 * Destroying hold back work while a load, a chunk read or the destructor runs. Teardown closes the
 * effect before its library is freed.
 */
#include "engine/vst/VSTPlugin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>

#include "core/AllTools.h"
#include "core/QmLibrary.h"
#include "core/SysTools.h"
#include "platform/CodePage.h"
#include "platform/DynLib.h"

namespace kw {

namespace {

// The wrapper whose constructor is running: the plugin's requests during its entry function
// come before the effect record can carry the wrapper. Plugins are made one at a time.
std::atomic<TVSTPlugin*> LoadingPlugin{nullptr};

constexpr const char* kVendorString = "Quillmark";
constexpr const char* kProductString = "Tarlo Wrapper";
// 512 characters and the terminator that DispatchText writes into the last byte.
constexpr size_t kTextBuffer = 513;

// FindEntryPoint tries these in order and takes the first one exported. Symbol lookup is
// case-sensitive, hence the many spellings; a repeated name merely costs a second lookup.
const char* const kEntryNames[] = {
    "VstPluginMain", "VSTPluginMain", "main",          "maiN",          "maIn",          "maIN",          "mAin",
    "mAiN",          "mAIn",          "mAIN",          "Main",          "MaiN",          "MaIn",          "MaIN",
    "MAin",          "MAiN",          "MAIn",          "MAIN",          "vstpluginmain", "VSTPluginMain", "VSTPluginmain",
    "VSTpluginmain", "VSTpluginMain", "vstPluginMain", "vstPluginmain", "vstpluginMain"};


// "Tarlo my synth" -> "Tarlo My Synth": the first letter of every word, a to z only.
std::string CapitalizeWords(std::string name) {
  // True at the start so that the first letter counts as following a space. Only a space starts a
  // word: "my-synth two" becomes "My-synth Two".
  bool start = true;
  for (char& c : name) {
    if (start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    start = c == ' ';
  }
  return name;
}

// At most max bytes of UTF-8 text, never cutting a character in two.
std::string CutUtf8(const std::string& text, size_t max) {
  if (text.size() <= max) return text;
  // text[n] is the first byte left out. If it has the form 10xxxxxx, the cut would fall inside a
  // character, so n moves back to that character's lead byte. With max 2, "a" followed by the
  // bytes C3 A9 has A9 at index 2; n drops to 1 and "a" remains.
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

// The cut at 63 bytes leaves room for the terminator, which the size() + 1 copies along, so the
// label fits its 64 bytes and is always terminated.
void CopyLabel(char (&dest)[64], const std::string& text) {
  std::string cut = CutUtf8(text, 63);
  std::memcpy(dest, cut.c_str(), cut.size() + 1);
}

// The answers follow the VST convention: 1 is yes, -1 is no and 0 is "don't know", which a null or
// unlisted text gets. The result arrives through answer; the return value is the same on each
// path.
bool CanDoAnswer(const char* text, TVSTPlugin* wrapper, intptr_t& answer) {
  static const char* const kYes[] = {"sendVstEvents",  "sendVstMidiEvent", "supportShell",        "sendVstTimeInfo",
                                     "supplyIdle",     "acceptIOChanges",  "receiveVstMidiEvent", "shellCategory"};
  static const char* const kNo[] = {"receiveVstEvents", "receiveVstTimeInfo", "reportConnectionChanges",
                                    "asyncProcessing", "offline"};
  answer = 0;
  if (!text) return true;
  for (const char* t : kYes)
    if (std::strcmp(text, t) == 0) answer = 1;
  for (const char* t : kNo)
    if (std::strcmp(text, t) == 0) answer = -1;
  // The one answer that depends on the host. Without a wrapper to ask it is yes; a wrapper without
  // editors asks with a null editor.
  if (std::strcmp(text, "sizeWindow") == 0)
    answer = wrapper && !wrapper->Host->CanResizeEditor(wrapper->EditorCount() ? wrapper->GetEditors(0) : nullptr)
                 ? -1
                 : 1;
  return true;
}

}  // namespace

// Call this only from inside a catch block: the bare throw raises the current exception again to
// find its type, and without a current exception it ends the program.
std::string ExceptionText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

// Categories count from 1, the table from 0: 2 gives "synth", 10 gives "shell". 0 and numbers past
// 11 fall back on the synth flag.
std::string VstCategoryName(int32_t category, bool isSynth) {
  static const char* const kNames[] = {"effect",      "synth",       "analysis", "mastering", "spacializer", "room fx",
                                       "surround fx", "restoration", "offline",  "shell",     "generator"};
  if (category >= 1 && category <= 11) return kNames[category - 1];
  return isSynth ? "synth" : "effect";
}

// ---- Loading ------------------------------------------------------------------------------

TVSTPlugin::TVSTPlugin(TAudioPluginHostIf* host, int32_t shellID, const TPluginTiming& timing,
                       const TPluginLoadInfo& info)
    : TBaseAudioPlugin(host, timing, &info) {
  Constructing = true;
  Log("TVSTPlug.Create - id=" + std::to_string(shellID), false, 0, 1);
  Properties[kPropCycleInTime] = true;
  TimeBase = TimeGetTime();
  // A VstEvents record has two event pointers built in, which is why the capacity below starts at
  // 2. Size and capacity have to change together.
  BlockA.assign(sizeof(VstEvents), 0);
  BlockB.assign(sizeof(VstEvents), 0);
  EventBlockCapacity = 2;
  bool complete = false;
  // Both are set before Load and cleared after the catch, so an exception cannot leave them set.
  // Restoring makes UpdateDisplay defer itself and keeps idle requests from running Idle on a
  // half-loaded plugin.
  LoadingPlugin = this;
  Restoring = true;
  try {
    Load(shellID);
    complete = Effect != nullptr;
  } catch (...) {
    Log("EXCEPTION: " + ExceptionText());
  }
  Log("reached finally");
  LoadingPlugin = nullptr;
  Restoring = false;
  // A failed load does not throw out of the constructor. The object exists with Constructing still
  // true and the steps below skipped, and the destructor releases what was loaded.
  if (!complete) return;

  Constructing = false;
  UpdateInfo();
  // Has to come after UpdateInfo, which sets NoOwnEditor and refreshes NumParams.
  if (IsVST1 && NoOwnEditor && !IsShell)
    for (int32_t i = 0; i < NumParams; ++i) ParamNameCache.push_back(DispatchText(effGetParamName, i));
  if (Opened) {
    // A list handed in with the load info spares asking the shell for its plugins one by one.
    // Pointer and flag are cleared in either case, so nothing later reaches that list through
    // Info.
    if (IsShell) {
      if ((Info.LoadFlags & kLoadShellList) && Info.ShellList) ShellPlugins.Assign(*Info.ShellList);
      else EnumShellPlugins();
    }
    Info.ShellList = nullptr;
    Info.LoadFlags &= ~kLoadShellList;
    VendorName = DispatchText(effGetVendorString);
  }
  RestoreFloatState();
  Log("Finished (Create)", false, 0, -1);
}

void TVSTPlugin::Load(int32_t shellID) {
  // strnlen because a name that fills the whole array has no terminator.
  const std::string file(Info.FileName, strnlen(Info.FileName, sizeof Info.FileName));
  Log("loading dll");
  Log("  filename=" + file);
  // Only a 64-bit x86-64 ELF shared object is handed to the loader.
  Module = IsLoadableModule(file) ? DynLibLoad(file) : nullptr;
  if (!Module) {
    Log("Failed to load plugin dll (handle=0)");
    return;
  }
  Log("dll loaded");
  FenceModule(Module);
  VstPluginEntryProc entry = FindEntryPoint(Module);
  if (!entry) {
    Log("Finished (failed to find import function)");
    // The same order applies wherever the library goes: unfence, free, then clear Module, so that
    // the destructor does not free it a second time.
    UnfenceModule(Module);
    DynLibFree(Module);
    Module = nullptr;
    return;
  }
  Log("found main function");
  PluginFolder = std::filesystem::path(file).parent_path().string() + "/";
  Log("dll path: " + PluginFolder);
  // Set before the entry function runs, because a shell asks for audioMasterCurrentId from inside
  // it to learn which of its plugins to create. 0 means no particular one was requested.
  UniqueID = (Info.LoadFlags & kLoadShellID) ? shellID : 0;
  Log("Call main", false, 0, 1);
  RestoreFloatState();
  Log("a");
  try {
    Effect = entry(&TVSTPlugin::VstHostCallback);
    Log("b");
  } catch (...) {
    Effect = nullptr;
    Log("main() crashed - EXCEPTION: " + ExceptionText());
  }
  Log("c");
  RestoreFloatState();
  Log("Finished (call main)", false, 0, -1);
  // A missing record, an exception in the entry function and a wrong magic number end the same
  // way. Effect is cleared before the library is freed, since the record belongs to the plugin.
  if (!Effect || Effect->magic != kEffectMagic) {
    Effect = nullptr;
    UnfenceModule(Module);
    DynLibFree(Module);
    Module = nullptr;
    Log("Finished (no effect)");
    return;
  }
  OpenEffect();
  ReadNames();
}

void TVSTPlugin::OpenEffect() {
  // First of all steps: from here on callbacks that pass the effect record find this wrapper
  // without LoadingPlugin.
  Effect->resvd1 = reinterpret_cast<intptr_t>(this);
  // A plugin chosen from a shell gets the requested ID written into its record. UniqueID is then
  // read back, so record and member agree in both cases.
  if ((Info.LoadFlags & kLoadShellID) && UniqueID != 0) Effect->uniqueID = UniqueID;
  UniqueID = Effect->uniqueID;
  // The counts are known from here on: the program names and snapshots below read them.
  NumParams = std::max(Effect->numParams, 0);
  NumPrograms = std::max(Effect->numPrograms, 0);
  RestoreFloatState();
  // Rate and block size are sent before effOpen and again after it. The local copies make both
  // rounds send the same values even if the members change while the plugin opens.
  const int32_t rate = SampleRate, block = BlockSize;
  SetSampleRate(rate);
  SetBlockSize(block);
  Dispatch(effOpen);
  SetSampleRate(rate);
  SetBlockSize(block);
  Opened = true;
  SetActive(true);
}

void TVSTPlugin::ReadNames() {
  if (Effect->flags & effFlagsHasEditor) AddEditor(new TVSTPluginEditor(this));
  const std::string file(Info.FileName, strnlen(Info.FileName, sizeof Info.FileName));
  // The file title is only the fallback; a name the plugin reports replaces it. DispatchText gives
  // an empty text when the plugin writes nothing.
  Name = ExtractFileTitle(file);
  if (Name.rfind("Tarlo ", 0) == 0) Name = CapitalizeWords(Name);
  std::string effectName = DispatchText(effGetEffectName);
  if (!effectName.empty()) Name = effectName;
  Dispatch(effSetEditKnobMode, 0, 2);
  IsShell = Dispatch(effGetPlugCategory) == kPlugCategShell;
  UsesChunks = (Effect->flags & effFlagsProgramChunks) != 0;
  VSTVersion = static_cast<int32_t>(Dispatch(effGetVstVersion));
  IsVST1 = VSTVersion < 2 && !IsShell;
  if (IsVST1)
    for (int32_t i = 0; i < NumPrograms; ++i) ProgramNameCache.push_back(ReadProgramName(i, true));
  // The plugin is put on program 0 before the snapshots below are taken.
  if (GetProgram() != 0) Dispatch(effSetProgram, 0, 0);
  if (!Properties[kPropAllPrograms]) TakeSnapshot(CurrentSnapshot);
  ProgramSnapshots.clear();
  SnapshotAllPrograms();
}

VstPluginEntryProc TVSTPlugin::FindEntryPoint(void* module) {
  if (!module) return nullptr;
  for (const char* name : kEntryNames)
    if (void* p = DynLibSymbol(module, name)) return reinterpret_cast<VstPluginEntryProc>(p);
  return nullptr;
}

TVSTPlugin::~TVSTPlugin() {
  Log("TVSTPlugin.Destroy", false, 0, 1);
  // Set before the editors close, so that display updates the plugin requests during teardown are
  // dropped by VstHostCallback.
  Destroying = true;
  for (auto& e : Editors) e->Close();
  ClearSnapshot(CurrentSnapshot);
  ClearSnapshot(StoredSnapshot);
  // Closing and freeing have separate try blocks: a plugin that throws while closing still has its
  // library freed. effClose must come before the free, as the dispatcher's code lives in the
  // library.
  try {
    if (Active) SetActive(false);
    FreeEditors();
    if (Effect) Dispatch(effClose);
  } catch (...) {
    // A plugin that throws while closing is closed as far as this program is concerned.
  }
  Effect = nullptr;
  UnfenceModule(Module);
  try {
    if (Module) DynLibFree(Module);
  } catch (...) {
    Log("EXCEPTION: " + ExceptionText());
  }
  Module = nullptr;
  ProgramSnapshots.clear();
  Log("Finished (VSTPlugin.Destroy)", false, 0, -1);
}

// ---- What the plugin declares ---------------------------------------------------------------

intptr_t TVSTPlugin::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  // Without an effect the answer is 0, so callers need no check of their own: text queries come
  // back empty and flags read as unset.
  if (!Effect || !Effect->dispatcher) return 0;
  intptr_t r = Effect->dispatcher(Effect, opcode, index, value, ptr, opt);
  RestoreFloatState();
  return r;
}

std::string TVSTPlugin::DispatchText(int32_t opcode, int32_t index, intptr_t value) {
  char buffer[kTextBuffer] = {};
  Dispatch(opcode, index, value, buffer);
  buffer[kTextBuffer - 1] = 0;  // a plugin that fills the whole buffer still gives a text
  return Utf8OrAnsiToUtf8(buffer);
}

void TVSTPlugin::UpdateInfo() {
  Capabilities = 0;
  if (!Opened || !Effect) return;
  NumParams = std::max(Effect->numParams, 0);
  // The old pin counts must be taken before ReadPins replaces the lists; InitPinStates needs both
  // old and new.
  const int32_t oldInputs = static_cast<int32_t>(InputPins.size());
  const int32_t oldOutputs = static_cast<int32_t>(OutputPins.size());
  ReadPins();
  if (InputPins.size() > 1) Capabilities |= kCapsManyInputs;
  if (OutputPins.size() > 1) Capabilities |= kCapsManyOutputs;
  InitPinStates(oldInputs, oldOutputs);
  NoOwnEditor = !(Effect->flags & effFlagsHasEditor);
  HasEditor = !NoOwnEditor || EditorCount() > 0;
  IsSynth = (Effect->flags & effFlagsIsSynth) != 0;
  IsEffect = !IsSynth;
  if (Effect->flags & effFlagsCanDoubleReplacing) Capabilities |= kCapsDouble;
  if (Effect->flags & effFlagsCanReplacing) Capabilities |= kCapsReplacing;
  Latency = Effect->initialDelay;
  NumPrograms = std::max(Effect->numPrograms, 0);
  FirstProgramName = GetProgramName(0);
  char canDo[] = "receiveVstMidiEvent";
  // Only a negative answer means no. A plugin that answers 0, "don't know", is still given MIDI,
  // and an earlier audioMasterWantMidi overrides even a no.
  AcceptsMIDI = Dispatch(effCanDo, 0, 0, canDo) >= 0 || WantsMIDI;
  Capabilities |= kCapsAlways;
}

void TVSTPlugin::ReadPins() {
  // Turns channels into pins. A channel reported as stereo opens a two-channel pin and the next
  // reported one only adds its label: "L" and "R" become one pin "L / R". For channels without
  // properties, each odd index widens the pin before it, so four of them give two stereo pins.
  auto read = [this](int32_t opcode, int32_t count, std::vector<TPluginPin>& pins) {
    pins.clear();
    bool waiting = false;  // the last pin is a stereo one without its pair yet
    for (int32_t i = 0; i < count; ++i) {
      VstPinProperties p{};
      if (Dispatch(opcode, i, 0, &p)) {
        p.label[63] = 0;
        std::string label = Utf8OrAnsiToUtf8(p.label);
        if (waiting) {
          TPluginPin& last = pins.back();
          if (label != last.Label) CopyLabel(last.Label, std::string(last.Label) + " / " + label);
          waiting = false;
        } else {
          TPluginPin pin;
          CopyLabel(pin.Label, label);
          pin.Active = (p.flags & kVstPinIsActive) != 0;
          pin.Channels = (p.flags & kVstPinIsStereo) ? 2 : 1;
          waiting = pin.Channels == 2;
          pins.push_back(pin);
        }
      } else if (i % 2 == 1 && !pins.empty()) {
        pins.back().Channels = 2;
      } else {
        pins.push_back(TPluginPin());
      }
    }
  };
  read(effGetInputProperties, std::max(Effect->numInputs, 0), InputPins);
  read(effGetOutputProperties, std::max(Effect->numOutputs, 0), OutputPins);
}

void TVSTPlugin::EnumShellPlugins() {
  // A list that already has entries is kept. The loop relies on the shell moving on one plugin per
  // call and ends at ID 0 or an empty name. The pin counts stored with each entry are those of the
  // shell itself.
  if (!Effect || ShellPlugins.Count() > 0) return;
  for (;;) {
    char name[65] = {};
    intptr_t id = Dispatch(effShellGetNextPlugin, 0, 0, name);
    name[64] = 0;
    if (id == 0 || name[0] == 0) break;
    ShellPlugins.AddOrUpdate(Utf8OrAnsiToUtf8(name), Info.Kind, static_cast<int32_t>(id), nullptr,
                             static_cast<int32_t>(InputPins.size()), static_cast<int32_t>(OutputPins.size()));
  }
}

std::string TVSTPlugin::GetCategoryText() {
  return VstCategoryName(static_cast<int32_t>(Dispatch(effGetPlugCategory)), IsSynth);
}

std::string TVSTPlugin::GetVersionText() {
  const int32_t v = static_cast<int32_t>(Dispatch(effGetVstVersion));
  if (v <= 1) return "1.0";
  if (v == 2) return "2.0";
  const std::string text = std::to_string(v / 1000 % 10) + "." + std::to_string(v / 100 % 10) + "." +
                           std::to_string(v / 10 % 10) + "." + std::to_string(v % 10);
  return VersionToText(text);
}

bool TVSTPlugin::IsSameFile(const TPluginLoadInfo& info) {
  if (info.Kind != 0 && info.Kind != 4) return false;
  return strncasecmp(info.FileName, Info.FileName, sizeof Info.FileName) == 0;
}

void TVSTPlugin::CheckLatency() {
  if (Effect && Effect->initialDelay != Latency) {
    Latency = Effect->initialDelay;
    LatencyChanged(0);
  }
}

// ---- The host callback --------------------------------------------------------------------

intptr_t TVSTPlugin::VstHostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                     float opt) {
  // During the entry function the record is null or has no wrapper in it yet, so LoadingPlugin
  // stands in. The result can still be null, which is why each case below checks it.
  TVSTPlugin* wrapper = effect && effect->resvd1 ? reinterpret_cast<TVSTPlugin*>(effect->resvd1) : LoadingPlugin.load();
  const bool floatState = wrapper && !wrapper->Properties[kPropKeepFloatState];
  if (floatState) RestoreFloatState();
  intptr_t answer = 0;
  try {
    switch (opcode) {
      case audioMasterVersion: answer = 2400; break;
      case audioMasterCurrentId:
        answer = wrapper && (wrapper->Info.LoadFlags & kLoadShellID) ? wrapper->UniqueID : 0;
        break;
      case audioMasterGetVendorString:
      case audioMasterGetProductString:
        if (ptr) std::strcpy(static_cast<char*>(ptr), opcode == audioMasterGetVendorString ? kVendorString : kProductString);
        answer = 1;
        break;
      case audioMasterGetVendorVersion: answer = 10010; break;
      case audioMasterCanDo: CanDoAnswer(static_cast<const char*>(ptr), wrapper, answer); break;
      case audioMasterUpdateDisplay:
        if (effect && wrapper && !wrapper->Destroying) wrapper->UpdateDisplay();
        break;
      default:
        // Other requests need a complete effect. During the entry function wrapper->Effect is
        // still null, so they get 0; version, current ID, vendor texts and can-do are answered
        // above even then.
        if (effect && wrapper && !wrapper->CallbacksOff && wrapper->Effect)
          answer = wrapper->HostRequest(opcode, index, value, ptr, opt);
    }
  } catch (...) {
    // Nothing the program throws goes back into the plugin's code.
    answer = 0;
  }
  if (floatState) RestoreFloatState();
  return answer;
}

intptr_t TVSTPlugin::HostRequest(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  switch (opcode) {
    case audioMasterAutomate:
      if (index >= 0 && index < Effect->numParams && CanAutomate(index)) ParamChanged(index, opt);
      return 0;
    case audioMasterIdle:
      RequestIdle();
      if (!Restoring) Idle();
      IdleRequested = true;
      return 0;
    // The VST answer is inverted: 0 means connected. A value of 0 asks about an input, another
    // value about an output.
    case audioMasterPinConnected: return Host->PinConnected(index, value == 0) ? 0 : 1;
    case audioMasterWantMidi:
      WantsMIDI = true;
      AcceptsMIDI = true;
      return 0;
    case audioMasterGetTime: return GetTime(value, ptr);
    case audioMasterProcessEvents: ProcessEventsFromPlugin(static_cast<const VstEvents*>(ptr)); return 0;
    // The unit is a ten-thousandth of a beat per minute: 120 gives 1200000.
    case audioMasterTempoAt: return static_cast<intptr_t>(std::llround(Tempo * 10000));
    case audioMasterGetNumAutomatableParameters: return 2560;
    case audioMasterIOChanged:
      // Must precede UpdateInfo, which also stores the new latency; in the other order
      // CheckLatency would see no difference and LatencyChanged would not be called.
      CheckLatency();
      UpdateInfo();
      IOChanged();
      return 1;
    case audioMasterNeedIdle:
      NeedsIdle = true;
      // Idle can call into the plugin, which may ask for idle again; InNeedIdle stops that
      // recursion.
      if (!Restoring && !InNeedIdle) {
        InNeedIdle = true;
        Idle();
        InNeedIdle = false;
      }
      return 0;
    case audioMasterSizeWindow: SizeWindow(index, static_cast<int32_t>(value)); return 1;
    case audioMasterGetSampleRate: return SampleRate;
    case audioMasterGetBlockSize: return BlockSize;
    case audioMasterGetInputLatency: return InputLatency;
    case audioMasterGetOutputLatency: return OutputLatency;
    case audioMasterWillReplaceOrAccumulate: return (Capabilities & kCapsReplacing) ? 1 : 2;
    case audioMasterGetCurrentProcessLevel: return (ProcessFlags & (2 | 16)) ? 4 : 0;
    case audioMasterGetAutomationState: return 4;
    case audioMasterVendorSpecific:
      // The block is five 32-bit integers, the last a count, then 32 bytes per record: a count of
      // 2 makes 20 + 64 = 84 bytes. The host gets a copy, not the plugin's own memory.
      if (index == KW_VST_FOURCC('Q', 'm', 'v', 'i') && value == 256 && ptr) {
        int32_t header[5];
        std::memcpy(header, ptr, sizeof header);
        const int32_t count = header[4];
        // A count a plugin cannot mean is not followed into its memory.
        if (count >= 0 && count <= 65536) {
          const size_t size = sizeof header + static_cast<size_t>(count) * 32;
          std::vector<uint8_t> copy(size);
          std::memcpy(copy.data(), ptr, size);
          Host->VendorEvents(copy.data(), static_cast<int32_t>(size));
        }
      }
      return 0;
    case audioMasterGetLanguage: return 1;
    // The pointer leads into the member string, so PluginFolder must not change while the plugin
    // may hold it. Load sets it before the entry function is called.
    case audioMasterGetDirectory: return reinterpret_cast<intptr_t>(PluginFolder.c_str());
    default: return 0;
  }
}

intptr_t TVSTPlugin::GetTime(intptr_t filter, void* ptr) {
  VstTimeInfo& t = TimeInfo;
  // Cleared on each call so that no field or flag from an earlier request survives. The flags set
  // below tell the plugin which optional fields were filled.
  t = VstTimeInfo{};
  t.samplePos = SongPos;
  t.sampleRate = SampleRate;
  if (Playing) t.flags |= kVstTransportPlaying | kVstTransportCycleActive;
  // Both flags are taken, whichever is set.
  const bool changed = TransportChanged.exchange(false), jumped = PositionJumped.exchange(false);
  if (changed || jumped) {
    t.flags |= kVstTransportChanged;
    TempoChanged = false;
  }
  t.flags |= kVstAutomationWriting | kVstAutomationReading;
  const bool nanos = filter & kVstNanosValid, ppq = filter & kVstPpqPosValid, tempo = filter & kVstTempoValid;
  const bool bars = filter & kVstBarsValid, cycle = (filter & kVstCyclePosValid) && Properties[kPropCycleInTime];
  const bool sig = filter & kVstTimeSigValid, clock = filter & kVstClockValid;
  TSongPosInfo pos;
  // The host is asked at most once per call, and only for the parts that the requested fields
  // need.
  if (ppq || bars || cycle || clock) {
    int32_t what = 0;
    if (ppq || bars || cycle) what |= kSongPosPPQ;
    if (clock) what |= kSongPosClock;
    if (cycle) what |= kSongPosCycle;
    Host->GetSongPosInfo(what, pos);
  }
  if (nanos) {
    // Milliseconds since construction, turned into nanoseconds: 1500 ms gives 1500000000.
    t.nanoSeconds = static_cast<double>(static_cast<int64_t>(TimeGetTime() - TimeBase) * 1000000);
    t.flags |= kVstNanosValid;
  }
  if (ppq) {
    t.ppqPos = pos.PPQPos;
    t.flags |= kVstPpqPosValid;
  }
  if (tempo) {
    t.tempo = Tempo;
    t.flags |= kVstTempoValid;
  }
  if (bars && StepsPerBar > 0) {
    t.barStartPos = std::trunc(pos.PPQPos / StepsPerBar) * StepsPerBar;
    t.flags |= kVstBarsValid;
  }
  if (cycle) {
    t.cycleStartPos = pos.CycleStart;
    t.cycleEndPos = pos.CycleEnd;
    t.flags |= kVstCyclePosValid;
  }
  if (sig && StepsPerBeat > 0) {
    // Rounds up, so a bar that ends in a partial beat counts it as a whole one: 16 steps at 4 per
    // beat give 19 / 4 = 4, and 18 give 21 / 4 = 5.
    t.timeSigNumerator = (StepsPerBar + StepsPerBeat - 1) / StepsPerBeat;
    t.timeSigDenominator = StepsPerBeat;
    t.flags |= kVstTimeSigValid;
  }
  if (clock) {
    const int64_t c = pos.SamplesPerClock;
    // What is left of the current clock: at position 2300 with 1000 samples per clock, 1000 - 300
    // = 700. The test for c <= 0 also keeps the remainder from dividing by zero.
    t.samplesToNextClock = SongPos == 0 || c <= 0 ? 0 : static_cast<int32_t>(c - static_cast<int64_t>(SongPos) % c);
    t.flags |= kVstClockValid;
  }
  if (ptr) std::memcpy(ptr, &t, sizeof t);
  // The answer is the address of the member, which the next request overwrites; a plugin that
  // passed a buffer also has its own copy.
  return reinterpret_cast<intptr_t>(&TimeInfo);
}

void TVSTPlugin::ProcessEventsFromPlugin(const VstEvents* events) {
  if (!events) return;
  VstEvent* const* list = VstEventListConst(events);
  for (int32_t i = 0; i < events->numEvents; ++i) {
    const VstEvent* e = list[i];
    if (!e) continue;
    if (e->type == kVstMidiType) {
      const auto* m = reinterpret_cast<const VstMidiEvent*>(e);
      // The cast to uint8_t matters: midiData holds plain chars, and a status byte such as 0x90
      // would otherwise be negative where char is signed. The bytes 90 3C 64 are packed as
      // 0x643C90, first byte lowest.
      const auto b = [m](int k) { return static_cast<int32_t>(static_cast<uint8_t>(m->midiData[k])); };
      SendMIDIOut(b(0) + b(1) * 256 + b(2) * 65536, 1);
    } else if (e->type == kVstSysExType) {
      const auto* s = reinterpret_cast<const VstMidiSysexEvent*>(e);
      SendSysExOut(0, s->dumpBytes, s->sysexDump);
    }
  }
}

void TVSTPlugin::UpdateDisplay() {
  // A plugin may report changes while its chunk is being read or it is still loading. The update
  // is only noted then, so that editors, programs and listeners are not touched halfway through.
  if (InGetChunk || Restoring) {
    DisplayUpdateDeferred = true;
    return;
  }
  if (HasEditor && Properties[kPropEditorIdle])
    for (auto& e : Editors)
      if (e->IsOpen) {
        e->Idle();
        EditorChanged(1);
      }
  if (Properties[kPropFollowPrograms]) TrackProgram();
  CheckLatency();
  int32_t what = 5;
  if (Effect) {
    what = 7;
    if (Constructing && Effect->numParams != NumParams) UpdateInfo();
  }
  NotifyChanged(what, 1);
}

void TVSTPlugin::SizeWindow(int32_t width, int32_t height) {
  // The request names no editor, so each one stores the new size, open or not. Only an editor of
  // this wrapper's own type that has a panel is resized.
  for (auto& e : Editors) {
    e->Width = width;
    e->Height = height;
    if (auto* v = dynamic_cast<TVSTPluginEditor*>(e.get()); v && v->Panel) v->ResizePanel(width, height);
  }
  EditorChanged(0);
}

}  // namespace kw
