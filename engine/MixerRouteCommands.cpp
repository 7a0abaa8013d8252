#include "engine/MixerRouteCommands.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/EngineLocks.h"
#include "engine/EngineServices.h"
#include "engine/FXTrack.h"
#include "engine/MixerRouting.h"
#include "song/ProjectSettings.h"
#include "song/Undo.h"

namespace kw {

void (*MixerRoutingChangedHook)() = nullptr;

namespace {
bool RouteTrackInRange(int32_t t) { return t >= 0 && t < kMixerTrackCount; }
}  // namespace

void MixerRoutingChanged() {
  ApplyTrackIORouting();
  if (MixerRoutingChangedHook) MixerRoutingChangedHook();
  SetProjectModified(true);
  UpdateWorkTime();
  NotifyControllersMixerChanged();
}

int32_t SetTrackRoute(int32_t source, int32_t target, int32_t flags) {
  if (!RouteTrackInRange(source) || !RouteTrackInRange(target) || !CanRouteTo(source, target)) return -1;
  TFXSend& send = FXTracks[source].Sends[target];
  const bool on = flags < 0 ? !send.On : (flags & 1) != 0;
  {
    TMixerLockScope lock;
    send.On = on ? 1 : 0;
  }
  if (flags < 0 || !(flags & 2)) MixerRoutingChanged();
  return on ? 1 : 0;
}

namespace {

// The "only" commands switch every route of the source off before the one they set.
void ClearRoutes(int32_t track) {
  TMixerLockScope lock;
  for (TFXSend& s : FXTracks[track].Sends) s.On = 0;
}

void SetRouteLevel(int32_t source, int32_t target, int32_t level) {
  TMixerLockScope lock;
  FXTracks[source].Sends[target].Level = level;
}

int32_t LevelForTag(int32_t tag) { return tag <= 1 || tag == 4 ? kRouteUnityLevel : kSidechainLevel; }

// The command's one undo step, named as its menu item.
void SaveRoutingUndo(int32_t tag, const char* where) {
  static const char* const kinds[] = {"Route", "Route", "Sidechain", "Sidechain", "Create submix"};
  std::string name = kinds[std::clamp(tag, 0, 4)];
  if (tag < 4) name += std::string(" ") + where + ((tag & 1) ? " only" : "");
  SaveUndo(name, ukMixerRoutes);
}

}  // namespace

void RouteSelectionToTrack(int32_t target, int32_t tag) {
  if (!RouteTrackInRange(target)) return;
  SaveRoutingUndo(tag, "to this track");
  for (int32_t i = 0; i <= kLastInsertTrack; ++i) {
    if (i == target || !IsTrackSelected(i)) continue;
    // A track whose route there would close a loop keeps its routes, the "only" commands too.
    if (!CanRouteTo(i, target)) continue;
    if (tag & 1) ClearRoutes(i);
    SetRouteLevel(i, target, LevelForTag(tag));
    SetTrackRoute(i, target, 1);
  }
}

TSubmixSources RouteSelectedToCurrent(int32_t current, int32_t tag) {
  TSubmixSources out;
  if (!RouteTrackInRange(current)) return out;
  SaveRoutingUndo(tag, "selected to this track");
  int32_t previous = -1;
  for (int32_t i = 0; i <= kLastInsertTrack; ++i) {
    if (i == current || !IsTrackSelected(i)) continue;
    // A track whose route there would close a loop keeps its routes and stays out of the submix.
    if (!CanRouteTo(i, current)) continue;
    if ((tag & 1) || tag == 4) ClearRoutes(i);
    SetRouteLevel(i, current, LevelForTag(tag));
    SetTrackRoute(i, current, 3);
    if (previous < 0) {
      out.Lowest = i;
      out.Adjacent = true;
      out.Side = FXTracks[i].Dock;
    } else if (NextTrackOnDock(previous, 1) != i || FXTracks[i].Dock != out.Side) {
      out.Adjacent = false;
    }
    out.Highest = i;
    previous = i;
  }
  MixerRoutingChanged();
  return out;
}

void RouteCurrentToSelected(int32_t current, int32_t tag) {
  if (!RouteTrackInRange(current)) return;
  SaveRoutingUndo(tag, "this track to selected");
  // The targets that would close a loop are left out; with none left the track keeps its
  // routes, the "only" commands too.
  std::vector<int32_t> targets;
  for (int32_t i = 0; i <= kLastInsertTrack; ++i)
    if (i != current && IsTrackSelected(i) && CanRouteTo(current, i)) targets.push_back(i);
  if (!targets.empty() && (tag & 1)) ClearRoutes(current);
  for (const int32_t i : targets) {
    SetRouteLevel(current, i, LevelForTag(tag));
    SetTrackRoute(current, i, 3);
  }
  MixerRoutingChanged();
}

void FinishSubmix(int32_t current, const TSubmixSources& sources, bool confirmed) {
  if (!RouteTrackInRange(current)) return;
  TFXTrack& c = FXTracks[current];
  if (confirmed) {
    const std::string given = c.Name;
    if (!given.empty()) SetMixerTrackName(current, given + " master");
    for (int32_t i = 0; i <= kLastInsertTrack; ++i) {
      // A selected track that could not route here is no part of the submix.
      if (i == current || !IsTrackSelected(i) || !FXTracks[i].Sends[current].On) continue;
      TFXTrack& t = FXTracks[i];
      t.Color = c.Color;
      if (t.Name.empty()) t.Name = given;
      SetMixerTrackName(i, t.Name);
    }
  }
  if (!sources.Adjacent || sources.Lowest < 0) return;
  int32_t lo = sources.Lowest, hi = sources.Highest;
  if (c.Dock == sources.Side) {
    if (NextTrackOnDock(current, 1) == lo) lo = current;
    else if (NextTrackOnDock(hi, 1) == current) hi = current;
  }
  if (lo > 0) FXTracks[lo].GroupStart = 1;
  if (hi < kCurrentTrack) FXTracks[hi + 1].GroupStart = 1;
}

double LinkedFaderRatio(int32_t volume, int32_t dragStartVolume) {
  return double(MixerVolumeToGain(volume)) / std::max(double(MixerVolumeToGain(dragStartVolume)), std::ldexp(1.0, -16));
}

int32_t LinkedFaderVolume(int32_t dragStartVolume, double ratio) {
  const double g = double(MixerVolumeToGain(dragStartVolume)) * ratio;
  const long v = std::lround(12800.0 * std::log(10.0 * g + 1.0) / std::log(11.0));
  return int32_t(std::clamp<long>(v, 0, 16000));
}

}  // namespace kw
