/*
 * Carries launched live blocks as voices that start playlist items tick by tick. AddPLVoice takes
 * a spare voice from a pool that grows on demand, and StepPlaylistVoices then drives it: one pass
 * ends the voices whose End has come, a second starts or advances those whose NextStart has come.
 * PLVoices[0..PLVoiceCount-1] are in use and the rest up to gPoolSize are spares, so a removal is
 * a swap. The pool must exist before a launch, or AddPLVoice returns null.
 */
#include "engine/PLVoice.h"

#include <algorithm>

#include "core/GUIUpdate.h"
#include "engine/ChanList.h"
#include "engine/ClipChannel.h"
#include "engine/MixThread.h"
#include "engine/MixVoice.h"
#include "engine/SongPlayback.h"
#include "song/PLTrackInfo.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"

namespace kw {

TPLVoice** PLVoices = nullptr;
int32_t PLVoiceCount = 0;
int32_t PlaylistRecordFlags = 0;

namespace {

int32_t gPoolSize = 0, gCapacity = 0;
constexpr int32_t kEnded = kNoTick;

bool ValidTrack(int32_t t) { return t >= 0 && t < kPlaylistTracks; }

void ClearItem(TPLVoice* v) {
  v->Item = TPLEvent{};
  v->Item.SetId(-1);
}

bool PlaysItem(const TPLVoice* v) { return v->Item.Id() != -1; }

void SetPlayingBlock(int32_t track, int32_t block, int32_t tick) {
  if (!ValidTrack(track)) return;
  PlaylistTrackTable[track].PlayingLivePos = block;
  PlaylistTrackTable[track].LiveState[0] = tick;
}

// Swaps the voice with the last one in use, so it stays in the pool as a spare. The order changes:
// a loop that removes must look at index i again.
void RemoveAt(int32_t i) {
  TPLVoice* v = PLVoices[i];
  PLVoices[i] = PLVoices[PLVoiceCount - 1];
  PLVoices[PLVoiceCount - 1] = v;
  --PLVoiceCount;
}

// Moves the item's start offset on by ticks: pattern items count in ticks, channel clips in
// their source's milliseconds (automation clips in the articulator's time).
void AdvanceItemOffset(TPLEvent& item, int32_t ticks) {
  const uint32_t ref = item.Reference();
  if (!IsChannelClipRef(ref)) {
    // A negative start offset counts as 0: -1 moved on by 96 gives 96.
    item.StartOffset = std::max(0, item.StartOffset) + ticks;
    return;
  }
  const TPublicChannel* c = ChanList().GetChannel(RefChannel(ref));
  const double perFrame = c ? ClipTicksPerFrame(c) : 0;
  // A missing channel gives 0 and leaves here, before c is read below; the offset then stays as it
  // was.
  if (perFrame <= 0) return;
  double offset = ticks / perFrame;
  if (c->Kind != ckAutomation) offset = c->Sample->ScaledSamplesToMs(offset);
  item.SetStartOffsetF(static_cast<float>(std::max(0.0f, item.StartOffsetF()) + offset));
}

// Starts the voice's item as the playlist would: a channel clip on its channel, a pattern
// through the song's pattern start.
void StartItem(TPLVoice* v) {
  if (!ValidTrack(v->Track) || !PlaylistTrackTable[v->Track].Enabled) return;
  StartPlaylistItem(v->Item, v->Track, SongPosition);
}

}  // namespace

void CreatePLVoicePool() {
  if (PLVoices) return;
  gCapacity = 64;
  PLVoices = new TPLVoice*[static_cast<size_t>(gCapacity)];
  for (gPoolSize = 0; gPoolSize < gCapacity; ++gPoolSize) PLVoices[gPoolSize] = new TPLVoice();
  PLVoiceCount = 0;
}

void FreePLVoicePool() {
  if (!PLVoices) return;
  for (int32_t i = 0; i < gPoolSize; ++i) delete PLVoices[i];
  delete[] PLVoices;
  PLVoices = nullptr;
  gPoolSize = gCapacity = PLVoiceCount = 0;
}

TPLVoice* AddPLVoice(int32_t start, int32_t offset, int32_t track, int32_t length, int32_t block) {
  if (!PLVoices) return nullptr;
  if (PLVoiceCount == gPoolSize) {
    if (gPoolSize == gCapacity) {
      gCapacity *= 2;
      auto** pool = new TPLVoice*[static_cast<size_t>(gCapacity)];
      std::copy(PLVoices, PLVoices + gPoolSize, pool);
      delete[] PLVoices;
      PLVoices = pool;
    }
    PLVoices[gPoolSize++] = new TPLVoice();
  }
  TPLVoice* v = PLVoices[PLVoiceCount++];
  // Start is where the block would have begun, NextStart when it is heard. Launched at 960 with
  // offset 96, Start is 864, and the first step finds 96 ticks missed.
  v->Start = start - offset;
  v->End = kOpenHeld;
  v->NextStart = start;
  v->Origin = kNoTick;
  v->Track = track;
  v->Block = block;
  v->ID = (track << 16) | (block >> 16);
  ClearItem(v);
  v->Item.Length = length;
  if (ValidTrack(track) && PlaylistTrackTable[track].LiveStart == kNoPosition) {
    // Turns engine time into song time: start 960 at EngineTick 900 and SongPosition 400 gives
    // 460.
    PlaylistTrackTable[track].LiveStart = start + SongPosition - EngineTick;
    RequestGUIUpdate(TRefresh::EventEditors);
  }
  return v;
}

void RecordPLItem(TPLVoice* v) {
  if (!(PlaylistRecordFlags & 8) || !PlaysItem(v) || !RecordedPlaylist) return;
  // Written where it started playing, as long as it played; the main window's performance
  // recording merges the container into the playlist.
  TPLEvent item = v->Item;
  if (v->Origin != kNoTick) item.Length = std::max(1, std::min(item.Length, EngineTick - v->Origin));
  RecordedPlaylist->AddEvent(&item);
}

void StepPlaylistVoices() {
  // Endings come before starts because both work by track: ended later, an old voice would clear
  // the playing block, and stop the notes, of a new one just started there.
  for (int32_t i = 0; i < PLVoiceCount;) {
    TPLVoice* v = PLVoices[i];
    if (EngineTick < v->End) {
      ++i;
      continue;
    }
    // Cut off inside its item: a start at 960 with length 384, ended at 1100, leaves length 140.
    // An item that ran its full length gets no note stop.
    if (PlaysItem(v) && v->Origin != kNoTick && EngineTick - v->Origin < v->Item.Length) {
      StopPatternNotes(static_cast<int32_t>(0x60000000u + (static_cast<uint32_t>(v->Track) << 16)));
      v->Item.Length = std::max(1, EngineTick - v->Origin);
    }
    RecordPLItem(v);
    SetPlayingBlock(v->Track, -1, EngineTick);
    ClearItem(v);
    RemoveAt(i);
  }
  for (int32_t i = 0; i < PLVoiceCount; ++i) {
    TPLVoice* v = PLVoices[i];
    if (EngineTick < v->NextStart) continue;
    RecordPLItem(v);
    const bool firstStart = v->Origin == kNoTick;
    if (v->Block >= 0) {
      ClearItem(v);
      if (!firstStart) {
        if (PlaylistTrackTable[v->Track].Press != 2) v->Block = NextLiveBlock(v->Track, v->Block);
        SetPlayingBlock(v->Track, v->Block, EngineTick);
      }
      if (const TPLEvent* item = GetLiveItem(v->Track, v->Block)) v->Item = *item;
    }
    if (!PlaysItem(v)) {
      SetPlayingBlock(v->Track, -1, EngineTick);
      // kEnded is a large negative value, so the first pass of the next call removes the voice.
      v->End = kEnded;
      continue;
    }
    if (firstStart) {
      SetPlayingBlock(v->Track, v->Block, v->Start);
      if (v->Start < EngineTick) {
        // A late launch plays from where the block would be now.
        const int32_t missed = EngineTick - v->Start;
        AdvanceItemOffset(v->Item, missed);
        v->Item.Length = std::max(1, v->Item.Length - missed);
      }
    }
    v->Item.Pos = SongPosition;
    v->Item.FlagsByte &= static_cast<uint8_t>(~kNoteSelected);
    v->Origin = EngineTick;
    StartItem(v);
    // Counted on even when StartItem declines a disabled track, so the blocks keep advancing in
    // silence.
    v->NextStart = EngineTick + v->Item.Length;
  }
}

void ClearPLVoices() {
  for (int32_t i = 0; i < PLVoiceCount; ++i) {
    RecordPLItem(PLVoices[i]);
    SetPlayingBlock(PLVoices[i]->Track, -1, EngineTick);
  }
  PLVoiceCount = 0;
}

int32_t PLVoiceEnd(int32_t track) {
  int32_t end = kNoTick;
  bool any = false;
  for (int32_t i = 0; i < PLVoiceCount; ++i) {
    const TPLVoice* v = PLVoices[i];
    if (v->Track != track) continue;
    int32_t e = v->End;
    // Before the first start NextStart is the launch, so the launch length is added (960 + 384 =
    // 1344); once the item plays, NextStart is already its end.
    if (e == kOpenHeld) e = PlaysItem(v) ? v->NextStart : v->NextStart + v->Item.Length;
    end = any ? std::max(end, e) : e;
    any = true;
  }
  return end;
}

void WalkPLVoices(void (*routine)(TEventHead* item)) {
  for (int32_t i = 0; i < PLVoiceCount; ++i) {
    TPLVoice* v = PLVoices[i];
    if (!PlaysItem(v)) continue;
    routine(reinterpret_cast<TEventHead*>(&v->Item));
  }
}

}  // namespace kw
