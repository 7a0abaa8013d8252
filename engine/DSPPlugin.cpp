/*
 * Loads a native plugin into a holder, forwards the holder's calls to it as numbered messages, and
 * takes it out again. LoadPlugin passes native kinds to LoadNative, which empties the holder,
 * opens the library, tells the plugin its settings and switches it on last; UnloadPlugin undoes
 * this in the reverse spirit, freeing the library after the object. Most forwarding methods do
 * nothing unless both Plugin and PluginKind are set, so the order in which those two change
 * matters. Window work goes through the host hooks, while the editor fields here keep the stored
 * state. IdleHolders is shared by all holders and lists those whose plugin gets idle calls.
 */
#include "engine/DSPPlugin.h"

#include <algorithm>
#include <cmath>

#include "audio/SoundProcs.h"
#include "core/AllTools.h"
#include "core/EngineState.h"
#include "core/FileNames.h"
#include "core/GUIUpdate.h"
#include "core/SysTools.h"
#include "engine/FXTrack.h"
#include "engine/NativePlugin.h"
#include "engine/PluginHostHooks.h"
#include "engine/PluginObject.h"
#include "song/EventIDs.h"
#include "song/SongClock.h"
#include "song/ValueTexts.h"

namespace kw {

int32_t LastPluginError = 0;
int32_t DefaultHolderFlags = 0;
double HolderGUIScale = 1.0;
int32_t PluginInterpolationPoints = 8;
int32_t PluginRenderMode = 0;
// Holds plain pointers that own nothing, so a holder has to leave the list before it is destroyed.
std::vector<TDSPPlugin*> IdleHolders;
int32_t CascadeIndex = 0;

TDSPPlugin::TDSPPlugin() {
  // Subtracting just under a half before rounding drops the fraction: at scale 1.25 the step is
  // 32.5, which gives 32, while at scale 1.0 it stays 26. Eight holders step from left 12 to 194
  // at scale 1.0, then the ninth starts at 12 again.
  const int32_t u = static_cast<int32_t>(std::lround(26 * HolderGUIScale - 0.49999997));
  EditorLeft = 12 + CascadeIndex * u;
  EditorTop = 96 + CascadeIndex * u;
  CascadeIndex = (CascadeIndex + 1) % 8;
  EditorFlags = DefaultHolderFlags | 0x100;
}

TDSPPlugin::~TDSPPlugin() {
  // The destructor of a derived holder has run: only the base's own unloading is left. The
  // window goes first, so nothing it holds points at a half-destroyed holder.
  if (TPluginHostHooks* hooks = InstalledPluginHostHooks()) hooks->DestroyEditor(this, false);
  if (IsLoaded()) TDSPPlugin::UnloadPlugin();
  // Runs even for an empty holder, since a pointer left in IdleHolders would be followed by the
  // next IdleAllPlugins.
  UpdateIdleList(false);
}

// ---- Loading ----------------------------------------------------------------------------

int32_t TDSPPlugin::LoadPlugin(const TPluginID& id) {
  LastPluginError = 0;
  if (id.Kind == pidNativeEffect || id.Kind == pidNativeGenerator) {
    LoadNative(id.FileName);
  } else {
    // pidNone is a plain request to empty the holder and returns 0; any other kind that is not
    // native also empties it but returns 40.
    if (id.Kind != pidNone) LastPluginError = 40;
    UnloadPlugin();
  }
  return LastPluginError;
}

// The old plugin and any kept missing state are gone before the new file is tried, so a failed
// load leaves an empty holder and error 30. The error is not cleared here; LoadPlugin does that
// beforehand.
void TDSPPlugin::LoadNative(const std::string& file, bool activate) {
  UnloadPlugin();
  // The current folder is never changed: plugin files resolve inside the plugin folders.
  TLibHandle lib = nullptr;
  const int32_t kind = IsEffect() ? pidNativeEffect : pidNativeGenerator;
  std::unique_ptr<TNativePluginObject> plugin = LoadNativePlugin(file, kind, lib, this);
  if (!plugin) {
    LastPluginError = 30;
    return;
  }
  MissingState.reset();
  MissingName.clear();
  Plugin = std::move(plugin);
  LibHandle = lib;
  // Has to be set before SetProcessMode below, which sends nothing while the kind is not pkNative.
  PluginKind = pkNative;
  Plugin->Dispatch(4, 0, MixingRate);
  BlockSizeChanged();
  TimingChanged();
  TempoChanged();
  PlacementChanged();
  Plugin->Dispatch(12, 0, PlayState == 1 ? 1 : 0);
  // The points go above the low byte and the render mode into it: 8 points with mode 17 give 8 *
  // 256 + 17 = 2065.
  SetProcessMode((PluginInterpolationPoints << 8) | PluginRenderMode);
  PluginFile = file;
  PluginName = PluginFileTitle(file);
  NumParams = Plugin->ParamCount();
  if (activate) SetActive(true);
}

void TDSPPlugin::UnloadPlugin() {
  ForgetMissingPlugin();
  // An empty holder stops here and keeps its UserName; only the missing plugin's state has been
  // dropped.
  if (!IsLoaded()) return;
  SetActive(false);
  if (Plugin) {
    // The plugin hears that its parent window is gone only while Plugin and PluginKind are still
    // set, so this precedes clearing the kind.
    SetEditorParent(0);
    PluginKind = pkNone;
    RemoveFromProcessingLists();
    // SetEditorParent may just have listed the holder again, as an IdleMode above 1 needs no open
    // editor. It must be off the list before the plugin object goes.
    UpdateIdleList(false);
    Plugin.reset();
    DestroyEditor(false);
  }
  UpdateIdleList(false);
  IdleMode = 1;
  // Freed after the plugin object, whose code may lie in this library. Unloading can run library
  // code that alters the floating-point state, so that is set up again afterwards.
  if (LibHandle) {
    DynLibFree(LibHandle);
    LibHandle = nullptr;
    ResetFPU();
    SetSSEFlushToZero();
  }
  PluginKind = pkNone;
  PluginName.clear();
  UserName.clear();
  SetReportedName(std::string());
  PluginFile.clear();
  ProgramNames.clear();
  NumParams = 0;
  SetTweakedParam(-1);
  EditorWidth = EditorHeight = 0;
}

// PluginKind stays pkNone, so the holder still counts as empty while StateObject returns this
// stored state. Call it after a failed load, not before, because UnloadPlugin forgets what is kept
// here.
void TDSPPlugin::KeepMissingPlugin(const std::string& name, int32_t form) {
  MissingState = std::make_unique<TStoredPluginObject>(name);
  MissingName = name;
  MissingForm = form;
}

bool TDSPPlugin::IsSamePlugin(const TPluginID& id) const {
  if (!LoadingProject && !GUIUpdatesSuspended) return false;
  // The native effect ID already equals pkNative (2), so only the generator ID (3) needs mapping.
  // The effect and generator IDs of one file therefore compare as the same plugin.
  const int32_t kind = id.Kind == pidNativeGenerator ? int32_t(pkNative) : int32_t(id.Kind);
  return kind == PluginKind && PluginKind == pkNative && LowerCaseAscii(id.FileName) == LowerCaseAscii(PluginFile);
}

void TDSPPlugin::SetActive(bool value) {
  // ActiveChanged runs even when the value stays the same, so overrides must bear repeated calls.
  Active = value ? 1 : 0;
  ActiveChanged();
}

void TDSPPlugin::Flush() {
  if (!Active) return;
  if (Plugin && PluginKind == pkNative) Plugin->Dispatch(2, 0, 0);
  ResetFPU();
  SetSSEFlushToZero();
}

void TDSPPlugin::SetProcessMode(int32_t value) {
  if (Plugin && PluginKind == pkNative) Plugin->Dispatch(1, 0, value);
}

// An empty holder answers true; only a loaded native plugin with flag 0x40 answers false.
bool TDSPPlugin::OutputsAudio() const { return !(Plugin && PluginKind == pkNative && (Plugin->InfoFlags() & 0x40)); }

void TDSPPlugin::SetProgram(int32_t index) {
  if (Plugin && PluginKind == pkNative) Plugin->Dispatch(9, index, 0);
}

// ---- Names ------------------------------------------------------------------------------

std::string TDSPPlugin::GetDefaultName(int32_t flags) const {
  if (Plugin && PluginKind == pkNative) {
    std::string name = (flags & 1) ? Plugin->ShortName() : Plugin->LongName();
    if (!name.empty()) return name;
  }
  if (!PluginName.empty()) return PluginName;
  return DefaultName;
}

std::string TDSPPlugin::GetName(int32_t flags) const { return UserName.empty() ? GetDefaultName(flags) : UserName; }

void TDSPPlugin::SetName(const std::string& name) {
  // An empty holder has no name to give, unless it keeps a missing plugin's.
  if (PluginKind >= 0 || MissingState) UserName = name;
}

void TDSPPlugin::ClearNameIfDefault() {
  // Compares with the long name, so a user name equal to the short one stays. Once cleared, the
  // shown name follows the plugin again.
  if (UserName == GetDefaultName(0)) UserName.clear();
}

std::string TDSPPlugin::GetPluginName() const {
  return MakeValidFileName(ReportedName.empty() ? PluginName : ReportedName);
}

void TDSPPlugin::SetSmartDisable(bool value) {
  SmartDisable = value ? 1 : 0;
  // The count starts at the limit instead of 0, whether the switch goes on or off, as if that much
  // silence had already passed.
  SilenceCount = SlotSilenceLimit;
}

void TDSPPlugin::SetTweakedParam(int32_t index) {
  if (index == TweakedParam) return;
  TweakedParam = index;
  TweakedParamChanged();
}

// ---- Program and parameter names --------------------------------------------------------

void TDSPPlugin::ReadProgramNames(int32_t count) {
  // Without a plugin the list ends up empty, and ProgramsChanged still runs so that listeners drop
  // the old names.
  ProgramNames.clear();
  if (Plugin)
    for (int32_t i = 0; i < count; ++i) ProgramNames.push_back(Plugin->GetName(pnProgram, i, 0));
  TrimProgramNames();
  ProgramsChanged();
}

void TDSPPlugin::TrimProgramNames() {
  std::vector<std::string>& l = ProgramNames;
  if (l.size() == 1 && l[0] == "Default") {
    l.clear();
    return;
  }
  if (l.size() < 2) return;
  // The trailing run of entries equal to the last shrinks to one entry.
  size_t keep = l.size();
  while (keep >= 2 && l[keep - 2] == l.back()) --keep;
  // Names A, B, Init, Init, Init shrink to A, B, Init; equal names earlier in the list are left
  // alone.
  l.resize(keep);
}

std::string TDSPPlugin::GetParamName(int32_t index) const {
  if (index < 0 || index >= NumParams || !Plugin || PluginKind != pkNative) return std::string();
  return Plugin->GetName(pnParamName, index, 0);
}

std::vector<std::pair<std::string, int32_t>> TDSPPlugin::GetParamNames(int32_t max) const {
  std::vector<std::pair<std::string, int32_t>> names;
  if (!Plugin || PluginKind != pkNative) return names;
  for (int32_t i = 0; i < std::min(max, NumParams); ++i) {
    std::string name = StripHintCodes(Plugin->GetName(pnParamName, i, 0));
    // A name of blanks alone finds no position, and the minimum turns that into erasing the whole
    // string. In the next line the same result plus one wraps to 0, which is valid on an empty
    // string.
    name.erase(0, std::min(name.find_first_not_of(" \t"), name.size()));
    name.erase(name.find_last_not_of(" \t") + 1);
    // The original index travels with the name because unnamed parameters are skipped: Cut, blank,
    // Res gives Cut with 0 and Res with 2.
    if (!name.empty()) names.emplace_back(name, i);
  }
  return names;
}

// ---- Editor -----------------------------------------------------------------------------

void TDSPPlugin::DestroyEditor(bool keepForm) {
  // The window saves the state as it goes; headless the stored state stands. Holders unloaded
  // by the program's last static destructions find no hooks.
  if (TPluginHostHooks* hooks = InstalledPluginHostHooks()) hooks->DestroyEditor(this, keepForm);
  EditorWidth = EditorHeight = 0;
}

void TDSPPlugin::SetEditorVisible(int32_t mode) {
  bool show = mode < 0 ? !EditorVisible() : mode > 0;
  EditorFlags = show ? (EditorFlags | 1) : (EditorFlags & ~1);
  PluginHostHooks().ShowEditorWindow(this, show);
}

void TDSPPlugin::CreateEditor() { PluginHostHooks().CreateEditor(this); }

void TDSPPlugin::RestoreEditorState(int32_t request) { PluginHostHooks().RestoreEditorState(this, request); }

void TDSPPlugin::SaveEditorState() { PluginHostHooks().SaveEditorState(this); }

void TDSPPlugin::SetCompact(bool settingsDown) {
  // Without a plugin the holder cannot be compact, whatever the button says.
  const bool compact = Plugin && !settingsDown;
  if (compact == Compact()) return;
  EditorFlags = compact ? (EditorFlags | 0x100) : (EditorFlags & ~0x100);
  PluginHostHooks().CompactChanged(this);
}

void TDSPPlugin::EditorSizeChanged() { PluginHostHooks().EditorResized(this); }

void TDSPPlugin::RefreshEditor() { PluginHostHooks().RefreshEditor(this); }

void TDSPPlugin::SetDetached(bool detached) {
  // When the hook returns true it has dealt with the change, and the stored fields are left alone
  // here.
  if (PluginHostHooks().SetEditorDetached(this, detached)) return;
  if (detached == ((EditorFlags & 4) != 0)) return;
  // A docked window's place is in the work panel's client space, a detached one's on the screen.
  int32_t x = 0, y = 0;
  PluginHostHooks().WorkPanelOrigin(x, y);
  // With the panel at 200, 80, a docked place of 12, 96 becomes 212, 176 when detached, and
  // docking subtracts the same amount.
  const int32_t sign = detached ? 1 : -1;
  // 0, 0 stands for "never placed", which stays so.
  if (EditorLeft != 0 || EditorTop != 0) {
    EditorLeft += sign * x;
    EditorTop += sign * y;
  }
  EditorFlags = detached ? (EditorFlags | 4) : (EditorFlags & ~4);
}

void TDSPPlugin::SetEditorParent(intptr_t handle) {
  if (handle == EditorParent) return;
  // Stored before UpdateIdleList, which reads it: in IdleMode 1 a parent of 0 takes the holder off
  // the list even though true is passed.
  EditorParent = handle;
  if (Plugin && PluginKind == pkNative) Plugin->Dispatch(0, 0, handle);
  UpdateIdleList(true);
}

// ---- Idle calls -------------------------------------------------------------------------

void TDSPPlugin::UpdateIdleList(bool wanted) {
  auto it = std::find(IdleHolders.begin(), IdleHolders.end(), this);
  // The argument is only a wish; IdleMode 0 refuses it, and mode 1 also needs an editor parent.
  // The search above keeps a holder from being listed twice.
  if (wanted && IdleMode != 0 && (IdleMode != 1 || EditorParent != 0)) {
    if (it == IdleHolders.end()) {
      IdleHolders.push_back(this);
      // A resting GUI tick must come back to deliver the idle calls.
      WakeRefreshTick();
    }
  } else if (it != IdleHolders.end()) {
    IdleHolders.erase(it);
  }
}

void IdleAllPlugins() {
  // An idle call may close an editor and shorten the list, so the index is checked against the
  // current size again before use. Going backwards, removing the current holder shifts only those
  // already served.
  for (size_t i = IdleHolders.size(); i-- > 0;)
    if (i < IdleHolders.size() && IdleHolders[i]->Plugin) IdleHolders[i]->Plugin->Idle();
}

}  // namespace kw
