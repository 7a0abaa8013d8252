#include "engine/PluginRack.h"

#include "core/ColorTools.h"
#include "core/EngineLocks.h"
#include "core/EngineState.h"
#include "core/GUIUpdate.h"
#include "core/MsgForm.h"
#include "engine/EngineServices.h"
#include "engine/FXTrack.h"
#include "engine/MixThread.h"
#include "engine/MixerThreading.h"
#include "song/EventIDs.h"

namespace kw {

namespace {
// Set while a slot unloads, so that its SetActive computes false.
bool UnloadingSlot = false;

bool ValidTrack(int32_t track) { return track >= 0 && track < kMixerTrackCount; }
}  // namespace

TPluginRack::TPluginRack() {
  IsMixerSlot = 1;
  SetColor(kHolderColour);
}

int32_t TPluginRack::LoadPlugin(const TPluginID& id) {
  const int32_t result = TExPlugin::LoadPlugin(id);
  if (SkippedSameLoad) return result;
  if (Plugin && PluginKind == pkNative && (Plugin->InfoFlags() & 0x10000) &&
      (Track < 1 || Track > kLastInsertTrack)) {
    UnloadPlugin();
    MsgBox("Warning|This plugin can be dropped only into insert tracks.", MB_ICONEXCLAMATION);
    return result;
  }
  UpdateTrackEffectsState();
  UpdateProcessingLists();
  return result;
}

void TPluginRack::UnloadPlugin() {
  ForgetMissingPlugin();
  if (!IsLoaded()) return;
  UnloadingSlot = true;
  TExPlugin::UnloadPlugin();
  IconIndex = 0;
  SetColor(kHolderColour);
  UnloadingSlot = false;
  UpdateTrackEffectsState();
}

void TPluginRack::SetActive(bool) {
  Active = On && ValidTrack(Track) && FXTracks[Track].EffectsEnabled && !UnloadingSlot;
  ActiveChanged();
}

void TPluginRack::ActiveChanged() {
  // One step under the mixer lock: no block renders the slot between its plugin being switched
  // off and its leaving the track's effect list.
  TMixerLockScope lock;
  TExPlugin::ActiveChanged();
  // The effect list asks for the routing refresh when the track's effect state changed.
  UpdateTrackEffectList(Track);
}

bool TPluginRack::EffectiveOn() const {
  return IsLoaded() && Active && On && ValidTrack(Track) && FXTracks[Track].EffectsEnabled;
}

std::string TPluginRack::GetDefaultName(int32_t flags) const {
  std::string name = TExPlugin::GetDefaultName(flags);
  return name.empty() ? "Slot " + std::to_string(Slot + 1) : name;
}

void TPluginRack::SetColor(uint32_t colour) {
  TExPlugin::SetColor(colour);
  DrawColor = SwapRBOpaque(ClampColorLightness(ColorScale(colour, 384), 0.8f, 0.8f));
}

void TPluginRack::SetThreaded(bool allowed) {
  ThreadingAllowed = allowed ? 1 : 0;
  TMixerLockScope lock;
  // Mixed on one thread, no other thread touches the track while the slot runs.
  Threaded = (allowed && CanThread) ? 1 : !ThreadedMixing;
}

bool TPluginRack::CanRunThreaded() const { return CanThread && ThreadedMixing; }

std::string TPluginRack::GetCaption(int32_t flags) const {
  return WithMixerTrackCaption(TExPlugin::GetCaption(flags), Track);
}

void TPluginRack::UpdateTrackEffectsState() {
  UpdateTrackEffectList(Track);
  RequestGUIUpdate(TRefresh::MixerView);
  if (!LoadingProject && !GUIUpdatesSuspended) RebuildMixerThreadingMap();
}

}  // namespace kw
