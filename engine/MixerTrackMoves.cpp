// Track and effect-slot moves: the order a move makes, the renumbering of everything that names
// a track, and the exchange of two slots' holders with their automation.
#include "engine/MixerTrackMoves.h"

#include <memory>
#include <utility>
#include <vector>

#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "engine/MixVoice.h"
#include "engine/MixerParams.h"
#include "engine/MixerRouting.h"
#include "engine/MixerSelection.h"
#include "engine/PublicChannel.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"
#include "song/Patterns.h"
#include "song/ProjectSettings.h"
#include "song/RecChannel.h"

namespace kw {

namespace {

constexpr int32_t kInserts = kLastInsertTrack;  // 1..103 wrap among themselves

int32_t EuclidMod(int32_t a, int32_t n) {
  const int32_t r = a % n;
  return r < 0 ? r + n : r;
}

// What travels with a track when it changes places. The lock, buffers, device mapping, route
// lists, meters and processing state stay with the index: the routing rebuild and the next
// block fill them for whichever track sits there.
struct TTrackFields {
  std::string Name, ArmedFileName, RecFileName;
  int32_t Color = 0, Icon = 0;
  uint8_t Enabled = 1, Selected = 0, GroupStart = 0, Dock = 1, DelayPost = 1, AllowThreaded = 1;
  uint8_t Polarity = 0, SwapLR = 0, EffectsEnabled = 1, Armed = 0, RecFull = 0;
  float DelayMs = 0, RecLevel = 0;
  std::unique_ptr<TBasicDelay_32FS> DelayLine;
  TFXEQBand EQBands[kEQBands];  // settings, filter and its state: the sound goes on unchanged
  int32_t OutputTarget = -1, AppliedOutputTarget = -1, InputSource = -1, AppliedInputSource = -1;
  std::unique_ptr<TStream> RecStream;
  int32_t RecFormat = 0, RecFrameBytes = 0, RecStartPos = -1, RecSkip = 0;
  int64_t RecDataPos = 0, RecDataBytes = 0;
  int32_t Volume = 12800, Pan = 0, StereoSep = 0;
  float Gains[4] = {}, PrevGains[4] = {};
  int32_t SendLevel[kMixerTrackCount] = {};
  uint8_t SendOn[kMixerTrackCount] = {};
  int32_t HostInput = -1;
  TPluginRack* StripSlots[kMixerSlots] = {};
};

// Exchanges the movable fields of a record with a set-aside copy: taking them out of the old
// place and putting them at the new one are the same exchange.
void SwapFields(TFXTrack& t, TTrackFields& f) {
  using std::swap;
  swap(t.Name, f.Name);
  swap(t.ArmedFileName, f.ArmedFileName);
  swap(t.RecFileName, f.RecFileName);
  swap(t.Color, f.Color);
  swap(t.Icon, f.Icon);
  const uint8_t enabled = t.Enabled;
  t.Enabled = f.Enabled;
  f.Enabled = enabled;
  swap(t.Selected, f.Selected);
  swap(t.GroupStart, f.GroupStart);
  swap(t.Dock, f.Dock);
  swap(t.DelayPost, f.DelayPost);
  swap(t.AllowThreaded, f.AllowThreaded);
  swap(t.Polarity, f.Polarity);
  swap(t.SwapLR, f.SwapLR);
  swap(t.EffectsEnabled, f.EffectsEnabled);
  swap(t.Armed, f.Armed);
  swap(t.RecFull, f.RecFull);
  swap(t.DelayMs, f.DelayMs);
  swap(t.RecLevel, f.RecLevel);
  swap(t.DelayLine, f.DelayLine);
  for (int32_t b = 0; b < kEQBands; ++b) swap(t.EQBands[b], f.EQBands[b]);
  swap(t.OutputTarget, f.OutputTarget);
  swap(t.AppliedOutputTarget, f.AppliedOutputTarget);
  swap(t.InputSource, f.InputSource);
  swap(t.AppliedInputSource, f.AppliedInputSource);
  swap(t.RecStream, f.RecStream);
  swap(t.RecFormat, f.RecFormat);
  swap(t.RecFrameBytes, f.RecFrameBytes);
  swap(t.RecStartPos, f.RecStartPos);
  swap(t.RecSkip, f.RecSkip);
  swap(t.RecDataPos, f.RecDataPos);
  swap(t.RecDataBytes, f.RecDataBytes);
  swap(t.Volume, f.Volume);
  swap(t.Pan, f.Pan);
  swap(t.StereoSep, f.StereoSep);
  for (int i = 0; i < 4; ++i) swap(t.Gains[i], f.Gains[i]), swap(t.PrevGains[i], f.PrevGains[i]);
  for (int32_t j = 0; j < kMixerTrackCount; ++j) {
    swap(t.Sends[j].Level, f.SendLevel[j]);
    const uint8_t on = t.Sends[j].On;
    t.Sends[j].On = f.SendOn[j];
    f.SendOn[j] = on;
  }
  swap(t.HostInput, f.HostInput);
  for (int32_t k = 0; k < kMixerSlots; ++k) swap(t.StripSlots[k], f.StripSlots[k]);
}

// A track's route levels and flags follow the renumbering of their targets.
void RenumberSends(TFXTrack& t, const TTrackOrder& order) {
  int32_t level[kMixerTrackCount];
  uint8_t on[kMixerTrackCount];
  for (int32_t j = 0; j < kMixerTrackCount; ++j) level[j] = t.Sends[j].Level, on[j] = t.Sends[j].On;
  for (int32_t j = 0; j < kMixerTrackCount; ++j) {
    const int32_t old = order[size_t(j)];
    t.Sends[j].Level = level[old];
    t.Sends[j].On = on[old];
  }
}

// The inverse order of the renumbering that runs (old index -> new), for the event walk.
const TTrackOrder* gNewIndex = nullptr;

// Mixer IDs carry the track in bits 22..29; a route level's code names its target track too.
// A channel's code 8 holds the channel's mixer track as its value.
void RemapTrackEvent(TEventHead* item) {
  const int32_t id = item->Id;
  const TTrackOrder& to = *gNewIndex;
  if (id >= kMixerIDBase && id <= 0x3FFFFFFF) {
    const int32_t track = (id - kMixerIDBase) >> 22;
    if (track >= kMixerTrackCount) return;
    int32_t rest = id & 0x3FFFFF;
    const int32_t code = rest & 0xFFFF;
    if (code >= kSendCode && code < kSendCode + kMixerTrackCount)
      rest = (rest & ~0xFFFF) | (kSendCode + to[size_t(code - kSendCode)]);
    item->Id = kMixerIDBase + (to[size_t(track)] << 22) + rest;
    return;
  }
  if (id >= 0 && id < kChannelIDEnd && (id & 0xFFFF) == 8) {
    const TRecChannel* c = CurrentRecChannel;
    if (!c || c->ItemSize != static_cast<int>(sizeof(TRecEvent))) return;
    auto* e = reinterpret_cast<TRecEvent*>(item);
    if (e->Value >= 0 && e->Value < kMixerTrackCount) e->Value = to[size_t(e->Value)];
  }
}

// The slots of the exchange that runs, for the event walk.
int32_t gSlotTrack = -1, gSlotA = -1, gSlotB = -1;

// A slot ID of the track moves with its holder; the slot's own switch and mix codes (8000 ..
// 10047) stay with the slot.
void ExchangeSlotEvent(TEventHead* item) {
  const int32_t id = item->Id;
  if (id < kMixerIDBase || id > 0x3FFFFFFF) return;
  if ((id - kMixerIDBase) >> 22 != gSlotTrack) return;
  const int32_t code = id & 0xFFFF;
  if (code >= 8000 && code <= 10047) return;
  const int32_t slot = (id >> 16) & 63;
  const int32_t other = slot == gSlotA ? gSlotB : slot == gSlotB ? gSlotA : -1;
  if (other >= 0) item->Id = (id & ~(63 << 16)) | (other << 16);
}

// Runs a song-wide walk with the link targets (automation clips' targets) included.
void WalkSongWithLinks(TEventProc routine) {
  const int32_t flags = WalkFlags;
  WalkFlags = flags | kWalkLinkTargets;
  ForEachSongEvent(routine);
  WalkFlags = flags;
}

}  // namespace

TTrackOrder TrackMoveOrder(int32_t direction, int32_t& current) {
  TTrackOrder order;
  for (int32_t i = 0; i < kMixerTrackCount; ++i) order[size_t(i)] = i;
  direction = direction < 0 ? -1 : 1;
  bool taking[kMixerTrackCount];
  for (int32_t t = 0; t < kMixerTrackCount; ++t) taking[t] = IsTrackSelected(t);
  int32_t anchor = -1, count = kInserts;
  for (int32_t t = 1; t <= kLastInsertTrack && anchor < 0; ++t)
    if (!taking[t]) anchor = t - 1;
  if (anchor < 0) anchor = current, count = kInserts - 1;
  // Walking against the direction moves a run of selected tracks as one block.
  const int32_t before = current;
  int32_t after = current;
  for (int32_t n = 1; n <= count; ++n) {
    const int32_t i = direction < 0 ? n : count + 1 - n;
    const int32_t k = EuclidMod(i + anchor, kInserts) + 1;
    if (!taking[k]) continue;
    const int32_t m = EuclidMod(k - 1 + direction, kInserts) + 1;
    std::swap(order[size_t(k)], order[size_t(m)]);
    if (k == before) after = m;
  }
  current = after;
  return order;
}

bool RemapTracks(const TTrackOrder& order) {
  TTrackOrder newIndex;
  newIndex.fill(-1);
  for (int32_t n = 0; n < kMixerTrackCount; ++n) {
    const int32_t old = order[size_t(n)];
    if (old < 0 || old >= kMixerTrackCount || newIndex[size_t(old)] >= 0) return false;
    newIndex[size_t(old)] = n;
  }
  std::vector<TTrackFields> aside(kMixerTrackCount);
  std::vector<std::array<std::unique_ptr<TPluginRack>, kMixerSlots>> holders(kMixerTrackCount);
  {
    TMixerLockScope lock;
    // Records: every track's movable fields and slot holders set aside, then put back at
    // their new places; the locks stay where they are.
    for (int32_t i = 0; i < kMixerTrackCount; ++i) {
      TFXTrack& t = FXTracks[i];
      t.Routes.clear();
      SwapFields(t, aside[size_t(i)]);
      for (size_t k = 0; k < kMixerSlots; ++k) holders[size_t(i)][k] = t.Slots.Take(k);
    }
    for (int32_t n = 0; n < kMixerTrackCount; ++n) {
      TFXTrack& t = FXTracks[n];
      const int32_t old = order[size_t(n)];
      SwapFields(t, aside[size_t(old)]);
      RenumberSends(t, order);
      for (size_t k = 0; k < kMixerSlots; ++k) {
        t.Slots.Put(k, std::move(holders[size_t(old)][k]));
        t.Slots[k].SetTrackSlot(n, int32_t(k));
      }
      if (old != n) ResetAudioMeter(t.Meter);
    }
    if (SelectedTrack >= 0 && SelectedTrack < kMixerTrackCount) SelectedTrack = newIndex[size_t(SelectedTrack)];
    EngineSelectedTrack = SelectedTrack == kCurrentTrack ? 0 : SelectedTrack;
    // Everything else that names a track.
    gNewIndex = &newIndex;
    WalkSongWithLinks(RemapTrackEvent);
    gNewIndex = nullptr;
    for (int32_t v = 0; v < ActiveVoiceCount; ++v) {
      TMixVoice* voice = VoicePool[v];
      if (voice && voice->Track >= 0 && voice->Track < kMixerTrackCount) voice->Track = newIndex[size_t(voice->Track)];
    }
    auto retarget = [&](TChannel* c) {
      if (c && c->MixerTrack >= 0 && c->MixerTrack < kMixerTrackCount) c->SetMixerTrack(newIndex[size_t(c->MixerTrack)]);
    };
    for (int32_t i = 0; i < ChanList().Count(); ++i) retarget(ChanList().GetChannel(i));
    retarget(ChanList().PreviewChannel);
    UpdateTrackDelays();
    ApplyTrackIORouting();
    for (int32_t i = 0; i < kMixerTrackCount; ++i) ResetTrackRamps(i);
  }
  RequestGUIUpdate(TRefresh::MixerNames);
  return true;
}

int32_t MoveTracks(int32_t direction) {
  int32_t current = SelectedTrack;
  const TTrackOrder order = TrackMoveOrder(direction, current);
  // The browser's project rows carry track names: they wait for the new order.
  ModelHooks().SuspendProjectBranch(true);
  RemapTracks(order);
  MakeMixerTrackCurrent(current, kSelectKeep);
  SetProjectModified(true);
  UpdateWorkTime();
  NotifyControllersMixerChanged();
  // Every holder's caption carries its track's name: each takes its own name again.
  for (int32_t t = 0; t < kMixerTrackCount; ++t)
    for (TPluginRack& slot : FXTracks[t].Slots) slot.SetName(slot.UserName);
  ModelHooks().SuspendProjectBranch(false);
  return 1;
}

int32_t MoveEffectToSlot(int32_t track, int32_t slot, int32_t target) {
  if (track < 0 || track >= kMixerTrackCount || slot < 0 || slot >= kMixerSlots) return -1;
  target = EuclidMod(target, kMixerSlots);
  if (target == slot) return target;
  {
    TMixerLockScope lock;
    gSlotTrack = track, gSlotA = slot, gSlotB = target;
    WalkSongWithLinks(ExchangeSlotEvent);
    gSlotTrack = gSlotA = gSlotB = -1;
    TFXTrack& t = FXTracks[track];
    t.Slots.Exchange(size_t(slot), t.Slots, size_t(target));
    t.Slots[size_t(slot)].SetTrackSlot(track, slot);
    t.Slots[size_t(target)].SetTrackSlot(track, target);
    for (TPluginRack*& s : t.StripSlots)
      if (s == &t.Slots[size_t(slot)]) s = &t.Slots[size_t(target)];
      else if (s == &t.Slots[size_t(target)]) s = &t.Slots[size_t(slot)];
  }
  UpdateTrackEffectList(track);
  SetProjectModified(true);
  RequestGUIUpdate(TRefresh::MixerView);
  return target;
}

}  // namespace kw
