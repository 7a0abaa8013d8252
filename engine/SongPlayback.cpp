#include "engine/SongPlayback.h"

#include <algorithm>

#include "core/EngineLocks.h"
#include "core/LFFIFO.h"
#include "core/SysTools.h"
#include "engine/ChanList.h"
#include "engine/ChanWAVSample.h"
#include "engine/ClipChannel.h"
#include "engine/ExPlugin.h"
#include "engine/FXTrack.h"
#include "engine/MixThread.h"
#include "engine/MixVoice.h"
#include "engine/PLVoice.h"
#include "engine/SongTransport.h"
#include "song/CtrlRecChannel.h"
#include "song/EventIDs.h"
#include "song/NoteRecChannel.h"
#include "song/PLTrackInfo.h"
#include "song/Patterns.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"

namespace kw {

std::vector<TCtrlRecChannel*> PlayingCtrlContainers;
std::vector<TNoteRecChannel*> PlayingNoteContainers;
std::vector<int32_t> PlayingPatterns;
bool CutNotesAtEnd = false;
bool PlayTruncatedNotesOnTransport = false;

namespace {

// PlayerBytes of a playing container: 0 just started (2: at the transport's start, with the
// notes crossing it), 1 cut notes at its end.
constexpr int kJustStarted = 0, kCutAtEnd = 1;
constexpr uint8_t kStarted = 1, kStartedWithTruncated = 2;

// Set while a chase starts the patterns at the transport's start position.
bool gChasingTruncated = false;
// Per pattern slot: the first pattern tick its playing clip covers (notes before it belong to
// what the clip cut off).
int32_t gPlayFrom[kPatternSlots] = {};

struct TLastValue {
  int32_t Id, Value;
};
std::vector<TLastValue> gLastValues;

void Reserve() {
  if (PlayingCtrlContainers.capacity() < 256) {
    PlayingCtrlContainers.reserve(256);
    PlayingNoteContainers.reserve(256);
    PlayingPatterns.reserve(256);
    gLastValues.reserve(1024);
  }
}

void ApplyValue(int32_t id, int32_t value) {
  if (IsEventHeldNow(id)) return;
  ProcessEventValue(id, value, REC_Apply);
  RestoreFloatState();  // the value may have reached plugin code
  if (!RenderingOffline)
    if (TLFMsgHandler_MW* q = MainThreadQueue.load(std::memory_order_acquire))
      q->PostMsgUnique(MainThreadMsg::EventValue, id);
}

template <class C>
void AddOnce(std::vector<C*>& list, C* c) {
  if (std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
}

// An exhausted container leaves, unless its pattern is the one pattern mode loops.
template <class C>
bool Keep(const C* c, bool exhausted) {
  return !exhausted || (SongMode != 1 && c->OwnerPattern == CurrentPattern);
}

// The last value of every ID at or before a tick, applied: a clip starting mid-way.
void CollectLastValues(const TCtrlRecChannel* c, int32_t tick) {
  gLastValues.clear();
  for (int i = 0; i < c->Count; ++i) {
    const TRecEvent* e = c->GetEventAtPos(i);
    if (e->Pos > tick) break;
    auto it = std::find_if(gLastValues.begin(), gLastValues.end(), [&](const TLastValue& l) { return l.Id == e->Id; });
    if (it != gLastValues.end()) it->Value = e->Value;
    else if (gLastValues.size() < gLastValues.capacity()) gLastValues.push_back({e->Id, e->Value});
  }
  for (const TLastValue& l : gLastValues) ApplyValue(l.Id, l.Value);
}

void ReadControllers() {
  auto& list = PlayingCtrlContainers;
  for (size_t k = 0; k < list.size();) {
    TCtrlRecChannel* c = list[k];
    const int32_t p = std::min(EngineTick - c->PlayOrigin, c->PlayEnd);
    while (c->ReadCursor < c->Count && c->GetEventAtPos(c->ReadCursor)->Pos <= p) {
      const TRecEvent* e = c->GetEventAtPos(c->ReadCursor++);
      ApplyValue(e->Id, e->Value);
    }
    if (Keep(c, c->ReadCursor >= c->Count || p >= c->PlayEnd)) ++k;
    else list.erase(list.begin() + static_cast<ptrdiff_t>(k));
  }
}

int32_t SwingDelay(int32_t pos, const TPublicChannel* channel) {
  if (MainSwing == 0 || TicksPerStep <= 0) return 0;
  const int32_t d = pos;
  const int32_t k = (d + TicksPerStep / 2) / TicksPerStep;
  if ((k & 1) == 0) return 0;
  return (MainSwing * (TicksPerStep - 2 * std::abs(d - TicksPerStep * k)) * channel->SwingMix) >> 15;
}

// Plays a note of a container at its tick p: a note read late (the container was seeked into
// it) keeps what is left of it; a container that cuts its notes ends them with itself.
void PlayContainerNote(const TNoteRecChannel* c, const TNoteEvent* n, int32_t p, bool swing) {
  if (IsEventMuted(n)) return;
  TPublicChannel* channel = ChanList().GetChannel(n->Channel);
  if (!channel || !channel->Enabled) return;
  TNoteEvent note = *n;
  if (n->Length > 0 && !IsSlideNote(n)) {
    int32_t length = n->Length - (p - n->Pos);
    if (c->PlayerBytes[kCutAtEnd] && c->PlayEnd < kNoEnd) length = std::min(length, c->PlayEnd - p);
    if (length <= 0) return;
    note.Length = length;
  }
  const int32_t source = PatternTable[c->OwnerPattern].PlaySource;
  channel->PlayPatternNote(EngineTick + (swing ? SwingDelay(n->Pos, channel) : 0), note, source);
}

// The notes that began before the start tick p and still sound there, from their middle;
// slides and notes without length stay silent.
void PlayTruncatedNotes(const TNoteRecChannel* c, int32_t p) {
  const int32_t from = c->OwnerPattern > 0 && c->OwnerPattern < kPatternSlots ? gPlayFrom[c->OwnerPattern] : 0;
  for (int i = 0; i < c->ReadCursor; ++i) {
    const TNoteEvent* n = c->Note(i);
    if (n->Pos >= c->PlayEnd) break;
    if (n->Pos < from || n->Length <= 0 || IsSlideNote(n) || int64_t(n->Pos) + n->Length <= p) continue;
    PlayContainerNote(c, n, p, false);
  }
}

void ReadNotes() {
  auto& list = PlayingNoteContainers;
  for (size_t k = 0; k < list.size();) {
    TNoteRecChannel* c = list[k];
    const int32_t p = EngineTick - c->PlayOrigin;
    if (const uint8_t started = c->PlayerBytes[kJustStarted]) {
      c->PlayerBytes[kJustStarted] = 0;
      c->Seek(p);
      if (started == kStartedWithTruncated && p > 0) PlayTruncatedNotes(c, p);
    }
    while (c->ReadCursor < c->Count && c->Note(c->ReadCursor)->Pos <= p && c->Note(c->ReadCursor)->Pos < c->PlayEnd)
      PlayContainerNote(c, c->Note(c->ReadCursor++), p, true);
    const bool exhausted = c->ReadCursor >= c->Count || p >= c->PlayEnd;
    if (Keep(c, exhausted)) ++k;
    else list.erase(list.begin() + static_cast<ptrdiff_t>(k));
  }
}

void ReadPlaylist() {
  TPLRecChannel* pl = SongPlaylist;
  if (!pl) return;
  // Items due at this tick: a clip's voice starts at once, so an item read early would sound
  // a tick before its place.
  while (pl->ReadCursor < pl->Count && pl->Item(pl->ReadCursor)->Pos <= SongPosition) {
    const TPLEvent* item = pl->Item(pl->ReadCursor++);
    if (IsEventMuted(item)) continue;
    const int32_t track = 199 - item->Key;
    StartPlaylistItem(*item, track, item->Pos);
  }
  StepPlaylistVoices();
}

}  // namespace

bool IsEventHeldNow(int32_t id) {
  return std::find(AutomationHoldList.begin(), AutomationHoldList.end(), id) != AutomationHoldList.end() ||
         std::find(LinkHoldList.begin(), LinkHoldList.end(), id) != LinkHoldList.end();
}

void StartPatternPlayback(int32_t pattern, int32_t source, int32_t offset, int32_t end, int32_t itemPos) {
  if (pattern <= 0 || pattern >= kPatternSlots) return;
  Reserve();
  TPatInfo& info = PatternTable[pattern];
  // The pattern's tick `offset` falls on the song tick of the item's position plus the offset.
  const int32_t origin = EngineTick + (itemPos - SongPosition) - offset;
  info.PlayStart = origin;
  info.PlayEnd = end;
  info.PlaySource = source;
  if (info.Notes) {
    TNoteRecChannel* n = info.Notes.get();
    n->PlayOrigin = origin;
    n->PlayEnd = end;
    n->OwnerPattern = pattern;
    n->PlayerBytes[kJustStarted] = gChasingTruncated ? kStartedWithTruncated : kStarted;
    gPlayFrom[pattern] = offset;
    n->PlayerBytes[kCutAtEnd] = CutNotesAtEnd;
    AddOnce(PlayingNoteContainers, n);
  }
  if (info.Ctrl) {
    TCtrlRecChannel* c = info.Ctrl.get();
    c->PlayOrigin = origin;
    c->PlayEnd = end;
    c->OwnerPattern = pattern;
    // A pattern entered part-way (a clip offset, a late start, a chase) first takes the
    // values its controllers had reached.
    const int32_t at = std::max(0, EngineTick - origin);
    c->Seek(at);
    if (std::max(offset, at) > 0) CollectLastValues(c, std::max(offset, at));
    AddOnce(PlayingCtrlContainers, c);
  }
  if (std::find(PlayingPatterns.begin(), PlayingPatterns.end(), pattern) == PlayingPatterns.end())
    PlayingPatterns.push_back(pattern);
}

void StartPlaylistItem(const TPLEvent& item, int32_t track, int32_t itemPos) {
  StartPlaylistItem(item, track, itemPos, SongPosition);
}

void StartPlaylistItem(const TPLEvent& item, int32_t track, int32_t itemPos, int32_t tick) {
  const uint32_t ref = item.Reference();
  const int32_t offset = item.StartOffset > 0 ? item.StartOffset : 0;
  const int32_t end = item.EndOffset > 0 ? item.EndOffset : kNoEnd;
  if (ref == kPatternBlockRef) {
    // An instance's key names its pattern, not a track: it always plays, as the pattern itself.
    const int32_t pattern = 999 - item.Key;
    if (pattern > 0 && pattern < kPatternSlots)
      StartPatternPlayback(pattern, static_cast<int32_t>(PatternItemRef(pattern) & 0xFFFF0000u), offset, end, itemPos);
    return;
  }
  if (track < 0 || track >= kPlaylistTracks) return;
  const bool trackOn = PlaylistTrackTable[track].Enabled;
  const int32_t source = static_cast<int32_t>(0x60000000u + (static_cast<uint32_t>(track) << 16));
  if (IsPatternItemRef(ref)) {
    if (trackOn) StartPatternPlayback(RefPattern(ref), source, offset, end, itemPos);
  } else if (IsChannelClipRef(ref)) {
    TPublicChannel* channel = ChanList().GetChannel(RefChannel(ref));
    if (trackOn && channel && channel->Enabled && channel->ClipChannel)
      PlayClipItem(channel, item, std::max(0, tick - itemPos), false);
  }
}

void ProcessSongEvents() {
  TSongLockScope lock;
  if (SongMode == 1) ReadPlaylist();
  ReadControllers();
  ReadNotes();
}

void StopPatternNotes(int32_t source) {
  ReleaseSourceVoices(source);
  for (int i = 1; i < kPatternSlots; ++i) {
    TPatInfo& info = PatternTable[i];
    if (info.PlaySource != source || info.PlayStart == kNoPosition) continue;
    const int32_t elapsed = EngineTick - info.PlayStart;
    info.PlayEnd = std::min(info.PlayEnd, elapsed);
    if (info.Notes) info.Notes->PlayEnd = std::min(info.Notes->PlayEnd, elapsed);
    if (info.Ctrl) info.Ctrl->PlayEnd = std::min(info.Ctrl->PlayEnd, elapsed);
  }
}

void RemoveContainerFromPlaying(TTarloRecChannel* container) {
  TMixerLockScope lock;
  auto drop = [container](auto& list) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [container](auto* c) { return static_cast<TTarloRecChannel*>(c) == container; }),
               list.end());
  };
  drop(PlayingCtrlContainers);
  drop(PlayingNoteContainers);
}

void ClearActivePlayLists() {
  PlayingCtrlContainers.clear();
  PlayingNoteContainers.clear();
  PlayingPatterns.clear();
}

bool ResetPluginsOnTransport = true;  // the box is on by default

void ResetPlaybackState(int32_t mode, bool releaseVoices) {
  TMixerLockScope lock;
  if (releaseVoices) ReleaseAllVoices();
  for (int32_t track = 0; track < kMixerTrackCount; ++track) ResetTrackAudioState(track);
  if (mode == 1 || (mode == 2 && ResetPluginsOnTransport)) FlushAllPlugins();
}

void RestartCurrentPattern() {
  if (SongMode == 1) return;
  StartPatternPlayback(CurrentPattern, static_cast<int32_t>(0x50000000u + (static_cast<uint32_t>(CurrentPattern) << 16)), 0,
                       kNoEnd, 0);
}

int32_t PlaylistLengthTicks() {
  int32_t end = 0;
  if (SongMode == 1) {
    end = SongPlaylist ? SongPlaylist->GetLength() : 0;
  } else if (CurrentPattern > 0 && CurrentPattern < kPatternSlots) {
    UpdatePatternLength(CurrentPattern);
    end = PatternTable[CurrentPattern].Length;
  }
  return std::max(end, std::max(1, TicksPerBar));
}

bool PlayPositionResyncing = false;

void ChaseEventsAt(int32_t tick, bool truncatedNotes) {
  TMixerLockScope mixer;
  // The patterns started here play the notes that cross the tick.
  struct TTruncatedScope {
    explicit TTruncatedScope(bool on) { gChasingTruncated = on; }
    ~TTruncatedScope() { gChasingTruncated = false; }
  } truncated(truncatedNotes);
  // Clips that played before the jump stop; those covering the tick start again below.
  for (int32_t i = 0; i < ActiveVoiceCount; ++i) {
    TMixVoice* v = VoicePool[i];
    const bool clip = v->Channel->Kind == ckAudioClip || v->Channel->Kind == ckAutomation;
    if (clip && v->Source >= 0x60000000 && v->Source < 0x70000000) ReleaseVoice(v);
  }
  TSongLockScope song;
  Reserve();
  ClearActivePlayLists();
  for (int i = 1; i < kPatternSlots; ++i) {
    PatternTable[i].PlayStart = kNoPosition;
    PatternTable[i].PlayEnd = kNoEnd;
  }
  if (SongMode != 1) {
    RestartCurrentPattern();
    return;
  }
  TPLRecChannel* pl = SongPlaylist;
  if (!pl) return;
  int i = 0;
  for (; i < pl->Count && pl->Item(i)->Pos < tick; ++i) {
    const TPLEvent* item = pl->Item(i);
    if (IsEventMuted(item) || int64_t(item->Pos) + item->Length <= tick) continue;
    StartPlaylistItem(*item, 199 - item->Key, item->Pos, tick);
  }
  // Items at the tick itself are read by the tick's playlist pass.
  pl->ReadCursor = i;
}

void RestartPatternLoop(int32_t tick, bool truncatedNotes) {
  ResyncTempoSyncLFOs(tick);
  ChaseEventsAt(tick, truncatedNotes);
}

void ResyncPlayPosition() {
  TMixerLockScope lock;
  if (PlayState == 0) return;
  PlayPositionResyncing = true;
  ChaseEventsAt(WrapIntoRange(SongPosition + 1));
  PlayPositionResyncing = false;
}

void BeginSongPlayback(int32_t startTick) {
  TMixerLockScope lock;
  Reserve();
  ClearActivePlayLists();
  // The first tick moves the song onto startTick.
  SongPosition = startTick - 1;
  PlayRangeStart = 0;
  PlayRangeEnd = kNoEnd;
  if (SongMode != 1 && CurrentPattern > 0 && CurrentPattern < kPatternSlots) {
    UpdatePatternLength(CurrentPattern);
    PlayRangeEnd = std::max(1, PatternTable[CurrentPattern].Length);
    LoopLengthTicks = PlayRangeEnd;  // the loop a host's position is wrapped into
  }
  PendingJumpTick = -1;
  // Patterns and clips that began before the start tick play on from it, and with "Play
  // truncated notes on transport" so do the notes that cross it.
  ChaseEventsAt(startTick, PlayTruncatedNotesOnTransport);
  ClampRangeEnd();
}

}  // namespace kw
