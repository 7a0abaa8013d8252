// The value dispatch of event IDs; the targets are in EventIDTargets.cpp, the controllers in
// EventIDControllers.cpp.
#include "song/EventIDs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "audio/SoundProcs.h"
#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "engine/ChanList.h"
#include "engine/EngineRest.h"
#include "engine/ChanWAVSample.h"
#include "engine/FXFormControls.h"
#include "engine/FXTrack.h"
#include "engine/PluginFormControls.h"
#include "midi/RemoteControlServices.h"
#include "song/CtrlRecChannel.h"
#include "song/EventIDsInternal.h"
#include "song/LiveRec.h"
#include "song/ModelHooks.h"
#include "song/ModelSwitches.h"
#include "song/Patterns.h"
#include "song/ProjectSettings.h"
#include "song/SongContainers.h"
#include "song/SongControls.h"
#include "song/Undo.h"
#include "song/ValueTexts.h"

namespace kw {

// On the 0..12800 scale this is 10000 / 12800, about 78%. MainVolumeGain starts from the same
// 10000, so the two agree before any event is applied; change them together.
int32_t MainVolume = 10000;
float MainVolumeGain = MixerVolumeToGain(10000);
int32_t MainPitch = 0;
std::atomic<bool> GUIUpdatesSuspended{false};
int32_t GivenRecordPosition = 0;
TLastTouchedEvent LastTouchedEvent;
// The reservation is made during static initialisation. Erasing records, as the dispatch and the
// walk below do, lowers the size but not the capacity, so the room stays available.
std::vector<TEventValueRecord> EventValueQueue = [] {
  std::vector<TEventValueRecord> glides;
  glides.reserve(100);
  return glides;
}();
std::vector<int32_t> AutomationHoldList;
std::vector<int32_t> LinkHoldList;
bool EventNameUnknown = false;

using namespace event_targets;

namespace {

// ---- Song-wide state ------------------------------------------------------------------------

void TouchEvent(int32_t id) {
  // Without this return a second change of the same ID would copy Last into Previous and lose the
  // older ID. Touching A, B, B leaves Last = B and Previous = A.
  if (id == LastTouchedEvent.Last) return;
  LastTouchedEvent.Previous = LastTouchedEvent.Last;
  LastTouchedEvent.Last = id;
}

void AddOnce(std::vector<int32_t>& list, int32_t id) {
  if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

// The value an ID had before recording began, kept at position 0 of InitialEventValues.
void KeepInitialValue(int32_t id) {
  if (!InitialEventValues) return;
  {
    TSongLockScope lock;
    for (int i = 0; i < InitialEventValues->Count; ++i) {
      const TRecEvent* e = InitialEventValues->GetEventAtPos(i);
      // The early exit relies on the container being sorted by position: after the first event
      // beyond 0 no initial value can follow.
      if (e->Pos > 0) break;
      if (e->Id == id) return;
    }
  }
  // The dispatch calls this while it holds the mixer lock, and this read takes that lock again, so
  // the lock has to be re-entrant. With REC_ReadBack alone the nested call skips the user-change
  // branch, so the recursion stops after one level.
  const int32_t v = ProcessEventValue(id, 0, REC_ReadBack);
  if (v == kNoEvent) return;
  TSongLockScope lock;
  InitialEventValues->AddValue(0, id, v);
}

struct TRangeRecord {
  int32_t ID, Min, Max;
  uint8_t Flags;
};
std::vector<TRangeRecord> gRangeCache;  // sorted by ID
// Guards gRangeCache only. The cache walk takes it inside the mixer lock, so code that holds it
// must not go on to take the mixer lock; GetEventRange therefore releases it before it asks the
// dispatch for a range.
std::mutex gRangeLock;

bool RangeLess(const TRangeRecord& r, int32_t id) { return r.ID < id; }

}  // namespace

// ---- The dispatch ---------------------------------------------------------------------------

int32_t ProcessEventValue(int32_t id, int32_t value, uint32_t mode) {
  TMixerLockScope mixer;  // the channel list and every target stay put while they are used
  TTarget target;
  if (!ResolveTarget(id, mode, target)) return kNoEvent;

  bool record = false;
  int32_t recordPos = 0;
  if (mode & (REC_UserChange | REC_RecordStart)) {
    // Suspension skips the undo step, the last-touched ID, the queue and the multilink list.
    // Recording below and the apply itself still go ahead.
    if (!GUIUpdatesSuspended.load()) {
      // Runs before ExecuteTarget, while the target still holds its old value.
      if (UndoKnobTweaks) KnobTweakUndo(id);
      if (!(mode & REC_KeepLastTouched)) TouchEvent(id);
      if (!(mode & REC_KeepQueued)) {
        TSongLockScope lock;
        // A glide left in the queue would go on moving the value away from what the user has just
        // set.
        std::erase_if(EventValueQueue, [id](const TEventValueRecord& r) { return r.ID == id; });
      }
      if (MultilinkToControllers) AddToMultilinkList(id);
      ModelHooks().ValueTouched();
    }
    if (AutomationRecording) {
      record = true;
      // Either of the two bits is enough to select the caller's position.
      recordPos = mode & (REC_KeepQueued | REC_LinksKeepActing) ? GivenRecordPosition : CurrentRecordPosition();
      // Must come before ExecuteTarget, since it reads the value back from the target and would
      // otherwise keep the new one.
      if ((mode & REC_RecordStart) && !DontInitControls) KeepInitialValue(id);
    }
  }

  const int32_t result = ExecuteTarget(target, value, mode);
  // A change the user makes may make sound (a plugin's own generator, say): a resting engine
  // renders again.
  if (mode & (REC_UserChange | REC_RecordStart)) WakeEngine();

  // REC_RecordStart without REC_UserChange keeps the initial value but adds no event here. What is
  // recorded is the result, already scaled, and not the normalised input.
  if (record && (mode & REC_UserChange) && RecordedCtrlEvents) {
    TSongLockScope lock;
    UpdateRecordOffset();
    RecordedCtrlEvents->AddValue(recordPos, id, result);
  }
  if (mode & REC_Hold) {
    TSongLockScope lock;
    AddOnce(AutomationHoldList, id);
    if (!(mode & REC_LinksKeepActing)) AddOnce(LinkHoldList, id);
  }
  if (mode & REC_MarkModified) {
    if (!IsProjectModified()) SetProjectModified(true);
    UpdateWorkTime();
  }
  return result;
}

// The span is computed in double because max - min can exceed 32 bits. With v = 16384 and the
// range 0..12800 the result is 0.25 x 12800 = 3200. A v outside 0..65536 is not clamped and lands
// outside the range.
int32_t ScaleNormValue(int32_t v, int32_t min, int32_t max) {
  return min + static_cast<int32_t>(std::nearbyint(v / 65536.0 * (static_cast<double>(max) - min)));
}

// The pointer refers into the vector, so it is good only until the queue changes; keep SongLock
// for as long as it is used.
TEventValueRecord* FindQueuedEventValue(int32_t id) {
  for (auto it = EventValueQueue.rbegin(); it != EventValueQueue.rend(); ++it)
    if (it->ID == id) return &*it;
  return nullptr;
}

void ClearHoldLists() {
  TSongLockScope lock;
  AutomationHoldList.clear();
  LinkHoldList.clear();
}

bool GetPluginParamHolder(int32_t id, TDSPPlugin*& holder, int32_t& index) {
  // A cheap refusal before the lock: negative IDs and IDs without the parameter bit never name a
  // plugin parameter. The outputs are written only on success.
  if (id < 0 || !(id & kPluginParamBase)) return false;
  TMixerLockScope mixer;
  TTarget t;
  if (!ResolveTarget(id, 0, t) || !t.Holder) return false;
  holder = t.Holder;
  index = t.ParamIndex;
  return true;
}

std::string GetPluginParamName(TDSPPlugin* holder, int32_t index) {
  if (!holder || !holder->Plugin) return std::string();
  std::string name = holder->Plugin->GetName(pnParamName, index, 0);
  if (name.size() > kPluginNameMax) name.resize(kPluginNameMax);
  return name;
}

// A plugin describes its own parameters, so it is asked first; the fixed rules after that cover
// the song's, mixer's and channels' own values.
uint8_t GetEventFlags(int32_t id) {
  TDSPPlugin* holder;
  int32_t index;
  if (GetPluginParamHolder(id, holder, index))
    return static_cast<uint8_t>(holder->Plugin->Dispatch(kPluginMsgParamFlags, index, 0) & 0xFF);
  if (id == kMainPitchID) return EVF_Bipolar;
  const int32_t L = id & 0xFFFF;
  if (id >= kMixerIDBase && id < 0x40000000) return L == kTrackPan || L == kTrackSep ? EVF_Bipolar : 0;
  if (id >= 0 && id < kChannelIDEnd) {
    // The meaning of this parameter depends on the kind of channel, so the channel is looked up
    // under the mixer lock. An automation channel's value is not centred; for other kinds, or no
    // channel, it is.
    if (L == 1) {
      TMixerLockScope mixer;
      const TPublicChannel* ch = ChanList().GetChannel(id >> 16);
      return ch && ch->Kind == ckAutomation ? 0 : EVF_Bipolar;
    }
    if (L == 4 || L == 513 || L == 514 || L == 517 || L == 518) return EVF_Bipolar;
  }
  return 0;
}

void GetEventRange(int32_t id, int32_t& min, int32_t& max, uint8_t& flags) {
  {
    std::lock_guard lock(gRangeLock);
    auto it = std::lower_bound(gRangeCache.begin(), gRangeCache.end(), id, RangeLess);
    if (it != gRangeCache.end() && it->ID == id) {
      min = it->Min, max = it->Max, flags = it->Flags;
      return;
    }
  }
  flags = GetEventFlags(id);
  if (flags & EVF_Float) {
    min = 0;
    max = 0x100000;
  } else {
    // The target itself supplies its ends: both calls only scale, and without REC_Apply nothing is
    // stored. A channel's fine pitch gives -4800 for 0 and 4800 for 65536.
    min = ProcessEventValue(id, 0, REC_Normalized);
    max = ProcessEventValue(id, 65536, REC_Normalized);
    // An ID without a target has no range to keep.
    if (min == kNoEvent) {
      // Equal ends make GetEventValueNorm return 0 instead of dividing.
      max = min;
      return;
    }
    // Keeps the span at least 1, so that a value with a single state can still be normalised.
    if (max <= min) max = min + 1;
  }
  std::lock_guard lock(gRangeLock);
  // The lock was free in between, so another thread may have added this ID or moved the entries.
  // The place is searched again and the entry inserted only if it is still absent, which keeps the
  // cache sorted and free of duplicates.
  auto it = std::lower_bound(gRangeCache.begin(), gRangeCache.end(), id, RangeLess);
  if (it == gRangeCache.end() || it->ID != id) gRangeCache.insert(it, {id, min, max, flags});
}

void ClearEventRangeCache() {
  std::lock_guard lock(gRangeLock);
  gRangeCache.clear();
}

double GetEventValueNorm(int32_t id, int32_t value, bool pending) {
  if (value == kNoEvent) {
    if (pending) {
      TSongLockScope lock;
      // A queued target is already normalised 16.16, so it needs no range: 32768 gives 0.5. It is
      // where the glide will end, not where it is now.
      if (const TEventValueRecord* r = FindQueuedEventValue(id)) return r->Target / 65536.0;
    }
    value = ProcessEventValue(id, 0, REC_ReadBack);
    if (value == kNoEvent) return 0;
  }
  int32_t min, max;
  uint8_t flags;
  GetEventRange(id, min, max, flags);
  if (flags & EVF_Float) return EventValueToFloat(value);
  if (max <= min) return 0;
  // For a fine pitch of 1200 cents this is (1200 + 4800) / 9600 = 0.625, which GetEventValueNorm16
  // turns into 40960. Values outside the range give results outside 0..1.
  return (static_cast<double>(value) - min) / (static_cast<double>(max) - min);
}

int32_t GetEventValueNorm16(int32_t id, int32_t value, bool pending) {
  return RoundClampInt32(GetEventValueNorm(id, value, pending) * 65536);
}

std::string GetEventValueText(int32_t id, int32_t value) {
  const int32_t L = id & 0xFFFF;
  if (id >= 0 && id < kChannelIDEnd && L < kPluginParamBase) {
    if (L == 4 || L == 514) return FormatCents(value);
    if (L == 7) return value ? "On" : "Off";
  } else if (id >= kMixerIDBase && id < 0x40000000 && L < kPluginParamBase) {
    if (L == kSlotMix || (L >= kSendFirst && L < kTrackVolume) || L == kTrackVolume) return FormatPercent(value, 12800);
    // Panning is centred on 0, so it is shifted to start at 0 first: -6400 shows as 0%, 0 as half
    // and 6400 as the full range.
    if (L == kTrackPan) return FormatPercent(value + 6400.0, 12800);
    if (L == kTrackSep) return StereoSepToText(value / 64.0);
    // The equaliser parameters lie in three blocks of 8, for gain, frequency and width, and only
    // the first kEQBands of a block are used. Offset 16 gives kind 2 and band 0, the width of the
    // first band.
    if (L >= kEQFirst && L < kEQFirst + 24 && (L - kEQFirst) % 8 < kEQBands) {
      const int32_t kind = (L - kEQFirst) / 8;
      if (kind == 0) return FormatFixed(value * 0.01, 1) + "dB";
      if (kind == 1) return std::to_string(std::llrint(EQBandFrequencyHz(value))) + "Hz";
      return FormatFixed(value / 65536.0, 2);
    }
  } else if (id == kMainPitchID) {
    return FormatCents(value);
  } else if (id == kTempoID) {
    return FormatBPM(value * 0.001);
  } else if (id == kMainVolumeID) {
    return FormatPercent(value, 12800);
  }
  TDSPPlugin* holder;
  int32_t index;
  if (GetPluginParamHolder(id, holder, index)) {
    std::string text = holder->Plugin->GetName(pnValueText, index, value);
    if (text.size() > kPluginNameMax) text.resize(kPluginNameMax);
    return text;
  }
  return std::string();
}

std::string GetControlHintName(const std::string& hint) {
  // The long part follows the bar; a hint without a bar is used whole. Codes are stripped before
  // trimming, so blanks that stood behind a code go too.
  const size_t bar = hint.find('|');
  std::string name = StripHintCodes(bar == std::string::npos ? hint : hint.substr(bar + 1));
  const size_t first = name.find_first_not_of(" \t");
  // A blank hint must leave here, because substr throws when it starts at npos.
  if (first == std::string::npos) return std::string();
  return name.substr(first, name.find_last_not_of(" \t") - first + 1);
}

std::string GetEventName(int32_t id) {
  std::string prefix, name;
  const int32_t L = id & 0xFFFF;
  auto hintOf = [](const TValueControl* c) { return c ? GetControlHintName(c->Hint) : std::string(); };
  if (id >= 0 && id < kChannelIDEnd) {
    const int32_t index = id >> 16;
    TMixerLockScope mixer;
    const TPublicChannel* ch = ChanList().GetChannel(index);
    if (index == kOmniChannel) prefix = "Omni - ";
    else if (ch) prefix = ch->GetName(1) + " - ";
    if (index == kOmniChannel || ch) {
      TPluginFormControls& form = ChannelTemplateEditor();
      if (L >= kPluginParamBase) {
        if (ch && ch->Plugin) name = StripHintCodes(GetPluginParamName(const_cast<TPublicChannel*>(ch), L - kPluginParamBase));
      } else if (L == 7) {
        name = "Mute / solo";
      } else if (L >= kEnvLFOBase && L < kEnvLFOBase + kEnvLFOSets * 256) {
        // Each envelope set takes 256 numbers: the high part picks the set, the low byte the
        // parameter. This needs kEnvLFOBase to be a multiple of 256. Offset 266 is then set 1,
        // parameter 10, which gets the LFO label.
        const int32_t n = (L - kEnvLFOBase) >> 8, p = L & 0xFF;
        if (p < kEnvLFOParamCount) {
          prefix += std::string(EnvLFOTargetNames[n]) + (p >= 9 && p <= 13 ? " LFO" : " envelope") + " - ";
          name = hintOf(form.Control(L));
        }
      } else if ((L >= 1280 && L <= 1282) || (L >= 1296 && L <= 1298)) {
        prefix += std::string(L < 1296 ? "Velocity" : "Keyboard") + " tracking - ";
        name = hintOf(form.Control(L));
      } else {
        name = hintOf(form.Control(L));
      }
    }
  } else if (id >= kMixerIDBase && id < 0x40000000) {
    // Unpacks the ID: 0x20C50000 is track 3, slot 5. The bit fields can hold more tracks and slots
    // than exist, hence the bounds check before FXTracks is indexed.
    const int32_t track = (id - kMixerIDBase) >> 22, slot = (id >> 16) & 63;
    TFXFormControls& controls = MixerControls();
    TMixerLockScope mixer;
    const TPluginRack* rack = track < kMixerTrackCount && slot < kMixerSlots ? &FXTracks[track].Slots[slot] : nullptr;
    if (L >= kPluginParamBase) {
      if (rack && rack->Plugin) {
        prefix = rack->Caption() + " - ";
        name = GetPluginParamName(const_cast<TPluginRack*>(rack), L - kPluginParamBase);
      }
    } else if (L == kSlotOn || L == kSlotMix) {
      if (rack) {
        name = hintOf(L == kSlotOn ? &controls.SlotOn : &controls.SlotMix);
        prefix = rack->Caption() + " - ";
      } else {
        name = L == kSlotOn ? "Mute / solo" : "Mix level";
      }
    } else if (L >= kTrackVolume && L <= kTrackSep) {
      static const char* const kTrackNames[3] = {"Volume", "Panning", "Stereo separation"};
      // The table is indexed by distance from kTrackVolume, so volume, panning and separation must
      // keep consecutive numbers in this order.
      name = kTrackNames[L - kTrackVolume];
    } else if (L >= kEQFirst && L < kEQFirst + 24 && (L - kEQFirst) % 8 < kEQBands) {
      const int32_t band = (L - kEQFirst) % 8, kind = (L - kEQFirst) / 8;
      name = hintOf(kind == 0 ? &controls.EQGain[band] : kind == 1 ? &controls.EQFreq[band] : &controls.EQWidth[band]);
    } else if (L >= kSendFirst && L < kSendFirst + kMixerTrackCount) {
      name = "To " + GetMixerTrackName(L - kSendFirst);
    }
    // Left until last, so that a slot's caption set above takes precedence over the track's name.
    if (prefix.empty()) prefix = track < kMixerTrackCount ? GetMixerTrackName(track) + " - " : "Omni - ";
  } else if (id == kMainVolumeID) {
    name = hintOf(&MainVolSlider());
  } else if (id == kMainSwingID) {
    name = hintOf(&ShuffleSlider());
  } else if (id == kMainPitchID) {
    name = hintOf(&MainPitchSlider());
  } else if (id == kTempoID) {
    name = hintOf(&TempoSelect());
  } else if (id == kNoEvent) {
    name = "Invalid event ID";
  }
  // Rewritten by each call, so it describes only the latest name asked for. A known holder's
  // prefix is still put before the unknown name.
  EventNameUnknown = name.empty();
  if (EventNameUnknown) {
    char hex[16];
    std::snprintf(hex, sizeof(hex), "%08X", static_cast<uint32_t>(id));
    name = std::string("Unknown event (#") + hex + ")";
  }
  return prefix + name;
}

void SetEventInitValue(int32_t id, int32_t pattern) {
  // Read before SongLock is taken: the dispatch takes SongLock inside the mixer lock, and nesting
  // them the other way round here could deadlock.
  const int32_t value = ProcessEventValue(id, 0, REC_ReadBack);
  if (value == kNoEvent) return;
  {
    TSongLockScope lock;
    TCtrlRecChannel* container = pattern < 0 ? InitialEventValues : PatternCtrlChannel(pattern, true);
    if (container) container->AddValue(0, id, value);
  }
  RequestGUIUpdate(TRefresh::EventEditors);
  if (pattern >= 0) RequestGUIUpdate(TRefresh::ChannelRack);
}

// ---- The song-wide walk -----------------------------------------------------------------------

void WalkEventRangeCache(TEventProc routine) {
  // The routine runs with this lock held, and std::mutex is not recursive, so it must not call
  // GetEventRange or ClearEventRangeCache.
  std::lock_guard lock(gRangeLock);
  for (auto& r : gRangeCache)
    if (!WalkLooseId(r.ID, routine)) r.ID = -1;
  std::erase_if(gRangeCache, [](const TRangeRecord& r) { return r.ID == -1; });
  // The routine may have renumbered IDs, and the binary searches need them in order again.
  std::sort(gRangeCache.begin(), gRangeCache.end(), [](const TRangeRecord& a, const TRangeRecord& b) { return a.ID < b.ID; });
}

void WalkEventValueQueue(TEventProc routine) {
  TSongLockScope lock;
  for (auto& r : EventValueQueue)
    if (!WalkLooseId(r.ID, routine)) r.ID = -1;
  // Erasing keeps the order of the remaining records, so the newest one of an ID is still found
  // first from the back.
  std::erase_if(EventValueQueue, [](const TEventValueRecord& r) { return r.ID == -1; });
}

void WalkLastTouchedEvents(TEventProc routine) {
  for (int32_t* id : {&LastTouchedEvent.Last, &LastTouchedEvent.Previous})
    if (*id != kNoEvent && !WalkLooseId(*id, routine)) *id = kNoEvent;
}

}  // namespace kw
