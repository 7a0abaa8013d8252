/*
 * Loads plugins into holders and keeps the lists by which the audio thread renders, ticks and
 * feeds them. A load normalises the request, opens a native plugin directly or another kind
 * through the wrapper, then sets threading and smart disable from what was loaded. Those settings
 * end in UpdateProcessingLists, which files the holder under the mixer lock, and RenderGenerator
 * later adds the generator's sound to its mixer track. State changes reach the native plugin as
 * numbered messages. Channel holders extend the load, because only there is a native plugin
 * classed as a whole generator.
 */
#include "engine/ExPlugin.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "audio/SoundProcs.h"
#include "core/DebugLog.h"
#include "core/EngineLocks.h"
#include "core/EngineState.h"
#include "core/GUIUpdate.h"
#include "core/HintBar.h"
#include "core/HostGlobals.h"
#include "core/MsgForm.h"
#include "core/QmLibrary.h"
#include "core/SysTools.h"
#include "core/UserQuestions.h"
#include "engine/AudioOutput.h"
#include "engine/HolderPresets.h"
#include "engine/HolderThumbnails.h"
#include "engine/ChanList.h"
#include "engine/FXTrack.h"
#include "engine/LocalRenderer.h"
#include "engine/MixThread.h"
#include "engine/MixerProcess.h"
#include "engine/MixerThreading.h"
#include "engine/NativePlugin.h"
#include "engine/PluginScanner.h"
#include "engine/TarloHost.h"
#include "song/EventIDs.h"
#include "song/SongClock.h"

namespace kw {

std::vector<TExPlugin*> LoadedHolders;
std::vector<TExPlugin*> PlainGenerators;
std::vector<TExPlugin*> ThreadedGenerators;
std::vector<TNativePluginObject*> TickHolders;
std::vector<TExPlugin*> MidiInputHolders;
bool SmartDisableOption = true;
bool MultithreadedGenerators = true;
int32_t GUIAnimationInterval = 20;
intptr_t WorkPanelHandle = 0;

namespace {

// Safe to repeat: an item already listed is not added twice, and removing an absent one does
// nothing. The order of the remaining items is kept.
template <class T>
void KeepInList(std::vector<T*>& list, T* item, bool wanted) {
  auto it = std::find(list.begin(), list.end(), item);
  if (wanted && it == list.end()) list.push_back(item);
  else if (!wanted && it != list.end()) list.erase(it);
}

// Messages carry integers only, so a float travels as its bit pattern: 120.0 becomes 0x42F00000,
// not 120.
int32_t FloatBits(double value) { return std::bit_cast<int32_t>(static_cast<float>(value)); }

}  // namespace

int32_t SilenceLimit() { return SlotSilenceLimit; }

// ---- Holder -----------------------------------------------------------------------------

TExPlugin::TExPlugin() { Renderer = &MainRenderer(); }

// Virtual calls no longer reach derived classes here, so UnloadPlugin runs the empty
// KillHolderVoices of this class. A derived holder with voices to end has to unload in its own
// destructor.
TExPlugin::~TExPlugin() {
  DropSpareState(*this);
  if (IsLoaded()) TExPlugin::UnloadPlugin();
  KeepInList(LoadedHolders, this, false);
}

// The kind is settled before the path, because the path of a native plugin contains the folder of
// its kind.
void TExPlugin::NormalizeID(TPluginID& id) const {
  if (!IsEffect() && id.Kind == pidNativeEffect) id.Kind = pidNativeGenerator;
  if (id.FileName.empty()) GetPluginFilePath(id, id.FileName);
}

// A file name in the request wins and is passed on unchecked; only without one is a path built
// from kind and name.
bool TExPlugin::GetPluginFilePath(const TPluginID& id, std::string& path) const {
  path = id.FileName;
  if (!path.empty()) return true;
  // A VST 2 plugin named only by its name is the installed file of that title.
  if (id.Kind == pidVSTEffect || id.Kind == pidVSTGenerator) {
    path = LocatePluginFile(id.Name + ".dll", true, id.Kind);
    return !path.empty();
  }
  // The remaining kinds cannot be found by name alone, so without a file name the path stays
  // empty.
  if (id.Kind != pidNativeEffect && id.Kind != pidNativeGenerator) return false;
  // The name becomes part of a path: one component only.
  if (!IsSinglePathComponent(id.Name)) return false;
  // With the name Foo this gives Foo/Foo.so below the kind's folder in the first plugin root.
  path = PluginRoots().front() + PluginKindFolder(id.Kind) + id.Name + "/" + id.Name + ".so";
  return true;
}

// Returns LastPluginError: 0 at the start of a load, 30 when an exception stopped it or the
// wrapper refused the plugin. Exceptions from loading end here and do not reach the caller.
int32_t TExPlugin::LoadPlugin(const TPluginID& id) {
  LastPluginError = 0;
  TPluginID work = id;
  NormalizeID(work);
  // Compared after normalising, so that a request by name matches the plugin already loaded from
  // the resulting path. The flag also tells TChanPlugin::LoadPlugin to leave its own part out.
  SkippedSameLoad = IsSamePlugin(work) ? 1 : 0;
  if (SkippedSameLoad) return LastPluginError;
  TWaitCursorScope wait;
  ShowHintBarText("Opening: " + work.Name);
  // The error is set after unloading and even if unloading throws, so a failed load cannot end
  // with the code of an earlier step.
  auto failed = [this] {
    try {
      UnloadPlugin();
    } catch (...) {
    }
    LastPluginError = 30;
  };
  try {
    switch (work.Kind) {
      case pidVSTEffect: case pidDXEffect: case pidVSTGenerator: case pidDXGenerator:
      case pidVST3Effect: case pidVST3Generator:
        LoadWrapped(work, true);
        break;
      default:
        TDSPPlugin::LoadPlugin(work);
        break;
    }
  } catch (...) {
    failed();
  }
  // Runs after a failed load too, since AfterLoad also restores the float state and shows the
  // error message. It has its own try block because it calls into the plugin again.
  try {
    AfterLoad();
  } catch (...) {
    failed();
  }
  // A holder that is loaded without a native plugin object has nothing that could ask for
  // threading, so it is allowed here.
  if (IsLoaded() && !Plugin) SetCanThread(true);
  // Threading and smart disable follow the new plugin.
  SetThreaded(ThreadingAllowed);
  SetSmartDisable(SmartDisable);
  return LastPluginError;
}

// Opens a plugin of another kind in two steps: the native wrapper is loaded, then message 8 hands
// it the real plugin. With loadWrapper false the wrapper already in the holder is used again.
void TExPlugin::LoadWrapped(const TPluginID& id, bool loadWrapper) {
  if (loadWrapper) {
    TPluginID wrapper;
    wrapper.Name = kWrapperPluginName;
    wrapper.Kind = pidNativeEffect;
    NormalizeID(wrapper);
    // Switched on only once message 8 opened the plugin: meanwhile the wrapper swaps its
    // plugin and buffers, which the audio thread must not render.
    LastPluginError = 0;
    LoadNative(wrapper.FileName, false);
  }
  if (!IsLoaded() || !Plugin) return;
  // The class IDs are laid end to end in one block; the record gives their number separately.
  std::vector<uint8_t> ids;
  for (const auto& c : id.ClassIDs) ids.insert(ids.end(), c.begin(), c.end());
  // The record only points into id and ids, so its pointers are good for the duration of the
  // Dispatch call.
  TarloPlugLoadRecord record{id.Kind, id.Name.c_str(), id.FileName.c_str(), ids.empty() ? nullptr : ids.data(),
                             static_cast<int32_t>(id.ClassIDs.size())};
  // The wrapper answers 1 when it opened the plugin; a wrapper without it plays nothing.
  if (Plugin->Dispatch(8, 0, reinterpret_cast<intptr_t>(&record)) == 0) {
    // Unloading comes first and the error second; AfterLoad then finds an empty holder with error
    // 30 and can show its message.
    UnloadPlugin();
    LastPluginError = 30;
    return;
  }
  SetActive(true);
}

void TExPlugin::AfterLoad() {
  RestoreFloatState();
  if (IsLoaded()) {
    SendRefreshInterval();
    SendLatencyInfo();
    KeepInList(LoadedHolders, this, true);
    RequestGUIUpdate(TRefresh::ProjectBranch);
    if (Plugin && PluginKind == pkNative) Plugin->Dispatch(31, 0, WorkPanelHandle);
  } else if (LastPluginError == 30 && !LoadingProject && !GUIUpdatesSuspended) {
    // Shown for a single load by the user; while a project loads or GUI updates are suspended, no
    // box interrupts the work.
    MsgBox("Error|Sorry but this plugin couldn't be found or opened.\r\rIf this plugin has to be registered, please "
           "check that you registered it correctly.",
           MB_ICONHAND);
  }
}

void TExPlugin::SendRefreshInterval() {
  if (Plugin && PluginKind == pkNative) Plugin->Dispatch(21, 0, GUIAnimationInterval);
}

// Only with the program's own device is the block size sent as latency; other outputs send 0.
void TExPlugin::SendLatencyInfo() {
  if (!Plugin || PluginKind != pkNative) return;
  if (OutputKind() == okOwnDevice) Plugin->Dispatch(30, 0, EngineBlockFrames);
  else Plugin->Dispatch(30, 0, 0);
}

// Also called on an empty holder, where it just forgets a missing plugin. Otherwise the order
// matters: the holder leaves the threaded list and its voices end while the plugin still exists,
// and only then does the base class unload it.
void TExPlugin::UnloadPlugin() {
  ForgetMissingPlugin();
  if (!IsLoaded()) return;
  SetCanThread(false);
  KillHolderVoices();
  TDSPPlugin::UnloadPlugin();
  KeepInList(LoadedHolders, this, false);
  RequestGUIUpdate(TRefresh::ProjectBranch);
  PresetIndex = -1;
  LastPresetFile.clear();
  if (Latency != 0) {
    Latency = 0;
    RequestGUIUpdate(TRefresh::MixerRouting);
  }
  PlainGenerator = WantsTick = WantsMidiInput = MidiClockRequest = 0;
  DropThumbnail(*this);
}

void TExPlugin::SetReportedName(const std::string& name) {
  // Compared before the base call, which may already replace ReportedName.
  const bool changed = name != ReportedName;
  TDSPPlugin::SetReportedName(name);
  if (!changed) return;
  DropThumbnail(*this);
  RequestGUIUpdate(TRefresh::ProjectBranch);
}

void TExPlugin::ActiveChanged() {
  // An empty holder cannot be on, whatever was asked for.
  if (!IsLoaded()) Active = 0;
  if (Plugin && PluginKind == pkNative) {
    // The audio thread renders under the mixer lock: switching off waits for a block in
    // progress, and no block starts while the plugin is told.
    TMixerLockScope lock;
    Plugin->Dispatch(11, 0, Active);
    if (Active) Plugin->Dispatch(2, 0, 0);
    // The tick wish is read again at each switch, and the lists follow because TickHolders takes
    // active plugins only. UpdateProcessingLists enters the mixer lock a second time on this
    // thread, so that lock must allow nesting.
    WantsTick = (Plugin->InfoFlags() & 0x20) ? 1 : 0;
    UpdateProcessingLists();
  }
  RestoreFloatState();
}

void TExPlugin::PlacementChanged() {
  if (Plugin && PluginKind == pkNative) Plugin->Dispatch(17, 0, 0);
}

void TExPlugin::TimingChanged() {
  if (!Plugin || PluginKind != pkNative) return;
  // At least 1, so that the divisions below cannot divide by zero. With 384 ticks per bar, 96 per
  // beat and 24 per step the plugin is told 16, 4 and 96.
  const int32_t step = std::max(TicksPerStep, 1);
  int32_t format[3] = {TicksPerBar / step, TicksPerBeat / step, SongPPQ};
  Plugin->Dispatch(14, 0, reinterpret_cast<intptr_t>(format));
  Plugin->Dispatch(20, 0, FloatBits(SamplesPerTick));
}

// The event carries the samples per tick rounded, message 20 carries them as a float. At 120 BPM,
// 96 PPQ and 44100 Hz these are 230 and 229.6875.
void TExPlugin::TempoChanged() {
  if (!Plugin || PluginKind != pkNative) return;
  Plugin->ProcessEvent(0, FloatBits(SongTempo), static_cast<int32_t>(std::lround(SamplesPerTick)));
  Plugin->Dispatch(20, 0, FloatBits(SamplesPerTick));
}

void TExPlugin::BlockSizeChanged() {
  if (Plugin && PluginKind == pkNative) Plugin->Dispatch(3, 0, EngineBlockFrames);
  RestoreFloatState();
}

void TExPlugin::PlayingChanged() {
  if (Plugin && PluginKind == pkNative) Plugin->Dispatch(12, 0, PlayState == 1 ? 1 : 0);
}

void TExPlugin::SongPosChanged() {
  if (Plugin && PluginKind == pkNative) Plugin->Dispatch(13, 0, 0);
}

bool TExPlugin::RenameDialog(int32_t x, int32_t y, int32_t flags) {
  // The name dialog with colour and icon for the holder; its caption names the default.
  std::string name = UserName.empty() ? GetName(1) : UserName;
  // Colour and icon are edited as copies, so cancelling leaves the holder as it was.
  uint32_t colour = Color;
  int32_t icon = IconIndex;
  if (!EditNameColorIcon(x, y, GetDefaultName(0) + " name", flags + 4, std::string(), colour, icon, name)) return false;
  IconIndex = icon;
  SetColor(colour);
  SetName(name);
  return true;
}

// ---- Smart disable, lists, threading ----------------------------------------------------

bool TExPlugin::SmartDisableEligible() const {
  // A render to file calls each plugin throughout, so smart disable is off for its duration.
  if (RenderingToFile || !SmartDisableOption || !IsLoaded()) return false;
  // Other generators have no whole output of their own whose silence could be measured.
  if (!IsEffect() && !PlainGenerator) return false;
  return !(Plugin && PluginKind == pkNative && (Plugin->InfoFlags() & (0x40 | 0x800000)));
}

// The base class keeps the wish, SmartDisableOn is the result the renderer reads. Call this again
// whenever something SmartDisableEligible looks at has changed.
void TExPlugin::SetSmartDisable(bool value) {
  TDSPPlugin::SetSmartDisable(value);
  SmartDisableOn = value && SmartDisableEligible();
}

void TExPlugin::UpdateProcessingLists() {
  TMixerLockScope lock;
  if (Plugin) KeepInList(TickHolders, Plugin.get(), Active && WantsTick);
  if (!IsEffect()) {
    // Threaded decides between the two lists, so a generator is never in both and cannot be
    // rendered twice in a block.
    KeepInList(PlainGenerators, this, IsLoaded() && PlainGenerator && !Threaded);
    KeepInList(ThreadedGenerators, this, IsLoaded() && Threaded);
    // The render step lists the threaded generators and up to 64 voices as jobs.
    RenderJobs.reserve(ThreadedGenerators.size() + 64);
  }
  KeepInList(MidiInputHolders, this, WantsMidiInput != 0);
}

// Must run while Plugin is still set, since the entry in TickHolders is found by that pointer.
void TDSPPlugin::RemoveFromProcessingLists() {
  TMixerLockScope lock;
  // Compared as holders: this may run while a derived part is already gone.
  auto self = [this](TExPlugin* h) { return static_cast<TDSPPlugin*>(h) == this; };
  std::erase_if(PlainGenerators, self);
  std::erase_if(ThreadedGenerators, self);
  std::erase_if(MidiInputHolders, self);
  if (Plugin) KeepInList(TickHolders, Plugin.get(), false);
}

void TExPlugin::SetWantsMidiInput(bool value) {
  WantsMidiInput = value ? 1 : 0;
  TMixerLockScope lock;
  KeepInList(MidiInputHolders, this, value);
}

// Passes on the remembered permission, so only the plugin's own ability changes.
void TExPlugin::SetCanThread(bool value) {
  CanThread = value ? 1 : 0;
  SetThreaded(ThreadingAllowed);
}

// Permission and ability are kept apart: the holder is threaded only when both hold, and a refused
// wish can take effect later through SetCanThread.
void TExPlugin::SetThreaded(bool allowed) {
  ThreadingAllowed = allowed ? 1 : 0;
  const bool wanted = allowed && CanRunThreaded();
  if (wanted == (Threaded != 0)) return;
  {
    TMixerLockScope lock;
    Threaded = wanted ? 1 : 0;
    // A render job may have left a worker's renderer here. Flag, renderer and lists change under
    // one lock, so the audio thread does not see the holder halfway between the lists.
    Renderer = &MainRenderer();
    UpdateProcessingLists();
  }
  AddDebugLogLine("Threaded generator(s): " + std::to_string(ThreadedGenerators.size()));
}

// ---- Rendering generators ---------------------------------------------------------------

void TExPlugin::RenderGenerator(TExPlugin* holder, bool takeLock) {
  // Plain and threaded generators alike add under the track's lock: voice jobs and other
  // generators add into the same track at the same time.
  (void)takeLock;
  TNativePluginObject* plugin = holder->Plugin.get();
  if (!plugin) return;
  int32_t frames = BlockFrames;
  const int32_t track = std::clamp(holder->GeneratorTrack(), 0, kLastInsertTrack);
  TFXTrack& t = FXTracks[track];
  if (holder->SmartDisableOn && !holder->VoicesPlaying()) {
    // At 44100 Hz the limit is 176400 frames, so with sub-blocks of 512 the calls stop after 345
    // silent ones. A playing voice bypasses this branch.
    if (holder->SilenceCount >= SilenceLimit()) return;
    TLocalRenderer& r = holder->Renderer ? *holder->Renderer : MainRenderer();
    // The plugin gets a cleared stereo buffer of its own, because silence cannot be judged in a
    // track buffer that already holds other sounds.
    float* buffer = r.Buffer(4);
    std::fill(buffer, buffer + 2 * static_cast<size_t>(frames), 0.0f);
    plugin->RenderGenerator(buffer, frames);
    // The plugin may alter the frame count; no more than the cleared part of the buffer is used.
    frames = std::min(frames, BlockFrames);
    if (frames <= 0 || AllSilent(buffer, frames)) {
      // Counts the whole sub-block, because frames may be 0 here.
      holder->SilenceCount += BlockFrames;
      frames = 0;
    } else {
      // Held just for the adding, so other jobs for this track need not wait for the plugin.
      std::lock_guard lock(t.Lock);
      for (int32_t i = 0; i < 2 * frames; ++i) t.Buffer[i] += buffer[i];
    }
  } else {
    // The plugin adds straight into the track, so the lock covers its entire render.
    std::lock_guard lock(t.Lock);
    plugin->RenderGenerator(t.Buffer, frames);
  }
  RestoreFloatState();
  // A silent result leaves the activity alone, and the track is not kept awake by it.
  if (frames > 0) t.Activity = 2;
}

void RenderPlainGenerators() {
  for (TExPlugin* h : PlainGenerators) TExPlugin::RenderGenerator(h, true);
}

// An index outside the list is ignored. The job's renderer is stored first, so that the scratch
// buffer belongs to the running thread and is not shared with another job.
void RenderThreadedGenerator(int32_t index, TLocalRenderer& renderer) {
  if (index < 0 || index >= static_cast<int32_t>(ThreadedGenerators.size())) return;
  TExPlugin* h = ThreadedGenerators[static_cast<size_t>(index)];
  h->Renderer = &renderer;
  TExPlugin::RenderGenerator(h, false);
}

void TickPlugins() {
  for (TNativePluginObject* p : TickHolders) {
    p->Tick();
    RestoreFloatState();  // plugin code may have changed it
  }
}

// ---- Channel holders --------------------------------------------------------------------

TChanPlugin::TChanPlugin() { EditorFlags = DefaultHolderFlags; }

// A change of the option reaches a holder when SetThreaded next runs.
bool TChanPlugin::CanRunThreaded() const { return CanThread && MultithreadedGenerators; }

int32_t TChanPlugin::LoadPlugin(const TPluginID& id) {
  const int32_t result = TExPlugin::LoadPlugin(id);
  if (SkippedSameLoad) return result;
  if (!IsLoaded()) {
    PluginLoadFailed();
    return LastPluginError;
  }
  if (Plugin && PluginKind == pkNative) {
    // Plain means bit 0x01 set with 0x02, 0x04 and 0x40 clear: flags 0x21 give 1 and qualify,
    // flags 0x41 give 0x41 and do not.
    PlainGenerator = (Plugin->InfoFlags() & 0x47) == 1 ? 1 : 0;
    NativePluginLoaded();
  }
  UpdateProcessingLists();
  // Repeated because the base load asked before PlainGenerator was known, and a generator is not
  // eligible without it.
  SetSmartDisable(SmartDisable);
  return LastPluginError;
}

}  // namespace kw
