/*
 * Turns the playlist before the last start marker into a grid of launchable clips.
 * RebuildLiveBlocks copies each lane clip there into its track's blocks; a slot number packs the
 * block into the high 16 bits and the entry into the low 16. TriggerLiveClip turns a press or
 * release into a requested slot and then a target, NextLivePos, mutes the other clips and can have
 * ScheduleTrack cut voices and add the new one. UpdateLiveProgress reads what plays back into the
 * fields to draw, and CommitLiveRecording moves recorded launches into the playlist. Where both
 * locks are held, the mixer lock is taken before the song lock.
 */
#include "engine/PerformanceMode.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "engine/MixThread.h"
#include "engine/PLVoice.h"
#include "engine/PlaylistClips.h"
#include "engine/SongTransport.h"
#include "song/ModelHooks.h"
#include "song/ModelSwitches.h"
#include "song/PLTrackInfo.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/TimeMarkerChan.h"

namespace kw {

bool LiveClipProgress = true;
bool LiveTrackProgress = true;
bool LivePreciseProgress = true;
int32_t LiveTrackCount = -1;

namespace {

// Launch loops run from track 1 up to here; entry 0 of the track table gets no blocks, because
// RebuildLiveBlocks drops clips below track 1.
constexpr int32_t kLastTrack = kPlaylistTracks - 1;

// The blocks' starts: the song's markers inside the area when the first of them lies there,
// else every bar.
std::vector<int32_t> BlockStarts() {
  std::vector<int32_t> starts;
  const int32_t area = PerformanceAreaLength();
  if (area <= 0) return starts;
  for (const TTimeMarker& m : SongMarkers)
    if (m.Pos >= 0 && m.Pos < area) starts.push_back(m.Pos);
  std::sort(starts.begin(), starts.end());
  // Two markers on one tick would make a block of no length that BlockOf could never return, so
  // duplicates are removed.
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  if (!starts.empty()) return starts;
  // A bar of at least one tick keeps the loop from running forever. With an area of 1000 and a bar
  // of 384 the starts are 0, 384 and 768, so the last block is shorter.
  const int32_t bar = std::max(TicksPerBar, 1);
  for (int32_t t = 0; t < area; t += bar) starts.push_back(t);
  return starts;
}

// With starts 0, 384 and 768, tick 384 finds 768 as the first later start (index 2) and gives
// block 1. A tick before the first start gives -1. A tick past the area still gives the last
// block, so RebuildLiveBlocks tests the area itself.
int32_t BlockOf(const std::vector<int32_t>& starts, int32_t tick) {
  const auto it = std::upper_bound(starts.begin(), starts.end(), tick);
  return static_cast<int32_t>(it - starts.begin()) - 1;
}

// Indices kept in the blocks can be -1 or outlive the item they named, so the range is checked at
// each use and null means no item.
TPLEvent* PlaylistItem(int32_t index) {
  return SongPlaylist && index >= 0 && index < SongPlaylist->Count ? SongPlaylist->Item(index) : nullptr;
}

// The playlist index of a track's slot, -1 when none.
int32_t SlotIndex(int32_t t, int32_t slot) {
  if (slot < 0) return -1;
  const auto& blocks = PlaylistTrackTable[t].Blocks;
  // Slot 0x20003 is block 2, entry 3. The result can still be -1 for a slot in range, once
  // ClearLiveProgress has wiped the indices.
  const size_t b = static_cast<size_t>(slot >> 16), e = static_cast<size_t>(slot & 0xFFFF);
  if (b >= blocks.size() || e >= blocks[b].Indices.size()) return -1;
  return blocks[b].Indices[e];
}

bool SlotExists(int32_t t, int32_t slot) { return slot >= 0 && GetLiveItem(t, slot) != nullptr; }

// The track range of a launch: a track's group, every live track, or the one track.
void TrackRange(int32_t track, int32_t flags, int32_t op, int32_t& first, int32_t& last) {
  // Without live clips LiveTrackCount is -1, so for a launch the range comes out empty and
  // TriggerLiveClip returns at once.
  if (track == -1) {
    first = 1;
    last = op == 3 ? kLastTrack - 1 : LiveTrackCount;
    return;
  }
  first = last = track;
  // Grouped ties a track to the one above it. If 5 is not grouped, 6 and 7 are and 8 is not,
  // starting from 6 walks up to 5 and down to 7.
  if (!(flags & lfTrackRange)) return;
  while (first > 1 && PlaylistTrackTable[first].Grouped) --first;
  while (last < kLastTrack && PlaylistTrackTable[last + 1].Grouped) ++last;
}

// The entry of the block a press or release picks.
int32_t ChooseEntry(const TPLTrackInfo& info, int32_t request, bool release, double fraction) {
  const int32_t block = request >> 16;
  // The block must hold at least one entry, which the modulo and the clamps below rely on;
  // TriggerLiveClip drops a request whose slot does not exist before it calls here.
  const int32_t size = static_cast<int32_t>(info.Blocks[static_cast<size_t>(block)].Items.size());
  const bool sameBlock = info.LastLivePos >= 0 && (info.LastLivePos >> 16) == block;
  int32_t entry = request & 0xFFFF;
  // In a block of 4 a press at 0.6 picks floor(2.4) = entry 2, and 1.0 is clamped to 3. A release
  // goes back to the entry last pressed in the block, wherever the finger has moved to.
  if (fraction >= 0) {
    if (!release) entry = std::clamp(static_cast<int32_t>(std::floor(size * fraction)), 0, size - 1);
    else if (sameBlock) entry = info.LastLivePos & 0xFFFF;
  } else if (sameBlock) {
    entry = info.LastLivePos & 0xFFFF;
    // Without a place in the block, repeated presses step through its entries: of 3 entries, after
    // 1 comes 2 and then 0.
    if (!release) entry = (entry + 1) % size;
  }
  return (block << 16) | std::clamp(entry, 0, size - 1);
}

// Shows the target clip of each track normal and the others of the area muted.
void MarkClips(int32_t first, int32_t last, bool& changed) {
  for (int32_t t = first; t <= last; ++t) {
    TPLTrackInfo& info = PlaylistTrackTable[t];
    for (size_t b = 0; b < info.Blocks.size(); ++b)
      for (size_t e = 0; e < info.Blocks[b].Indices.size(); ++e) {
        TPLEvent* item = PlaylistItem(info.Blocks[b].Indices[e]);
        // An index the playlist moved on from since the rebuild marks nothing.
        const TPLEvent& live = info.Blocks[b].Items[e];
        if (!item || item->Pos != live.Pos || item->Id() != live.Id()) continue;
        const int32_t slot = static_cast<int32_t>((b << 16) | e);
        // Comparing the flags before and after means a repaint is asked for only when a mark
        // really flipped.
        const uint8_t before = item->FlagsByte;
        if (slot == info.NextLivePos) {
          item->FlagsByte &= static_cast<uint8_t>(~kNoteMuted);
          // UpdateLiveProgress skips a track with neither a playing slot nor a shown clip, so the
          // target is entered here as shown when there is none yet.
          if (info.ShownClip < 0) info.ShownClip = info.Blocks[b].Indices[e];
        } else {
          item->FlagsByte |= kNoteMuted;
        }
        changed |= item->FlagsByte != before;
      }
  }
}

// Cuts the track's voices at the launch and starts its target there.
void ScheduleTrack(int32_t t, int32_t flags) {
  TPLTrackInfo& info = PlaylistTrackTable[t];
  const bool playing = PLVoiceEnd(t) != kNoPosition;
  // A silent track without a target has nothing to cut or start, unless the caller asks for idle
  // tracks too.
  if (!playing && !(flags & lfScheduleIdle) && info.NextLivePos < 0) return;
  const TPLEvent* item = GetLiveItem(t, info.NextLivePos);
  const int32_t length = item ? std::max(1, item->Length) : TicksPerBar;
  int32_t at = LiveLaunchTick(t, info.LiveTriggerMode, SongPosition, length, TicksPerStep);
  // A queued launch waits for the sounding voice to end. Voice ends are engine ticks, so they are
  // shifted to song ticks: an end at 5000 with the engine at 4600 and the song at 1000 becomes
  // 1400.
  if (info.Queue && playing) at = std::max(at, PLVoiceEnd(t) - EngineTick + SongPosition);
  // The launch lies at least one tick ahead of the current position, whatever the mode worked out.
  at = std::max(at, SongPosition + 1);
  const int32_t engineAt = at - SongPosition + EngineTick;
  for (int32_t i = 0; i < PLVoiceCount; ++i) {
    TPLVoice* v = PLVoices[i];
    // Ends are only brought forward; a voice that stops before the launch keeps its own end.
    if (v->Track == t && v->End > engineAt) v->End = engineAt;
  }
  info.ScheduledPos = at;
  info.LiveTriggerTime = SongPosition;
  // With no target the cut above is the whole job, which is how a track is stopped.
  if (!item) return;
  // LiveClipStart is the song tick where the playing clip began, so the difference is how far that
  // clip would have run by the launch.
  const int32_t offset = LivePositionSync(t, at - info.LiveClipStart, length);
  AddPLVoice(engineAt, offset, t, length, info.NextLivePos);
}

}  // namespace

int32_t PerformanceAreaLength() {
  // As the playlist takes the song's start: the last start marker.
  int32_t area = 0;
  for (const TTimeMarker& m : SongMarkers)
    if (m.Kind == kMarkerStart) area = std::max(area, m.Pos);
  return area;
}

int32_t LiveBlockCount() { return static_cast<int32_t>(BlockStarts().size()); }

int32_t LiveBlockAt(int32_t tick) { return BlockOf(BlockStarts(), tick); }

int32_t LiveBlockStart(int32_t block) {
  const std::vector<int32_t> starts = BlockStarts();
  return block >= 0 && block < static_cast<int32_t>(starts.size()) ? starts[static_cast<size_t>(block)] : -1;
}

void SwitchPerformanceMode() {
  SetTransportState(0, 0);
  PerformanceMode = !PerformanceMode;
  if (PerformanceMode) SetPlayMode(1, 0);
  // Runs in both directions: when the mode is left, the fresh indices let the loop below unmute
  // the items the blocks stand for.
  RebuildLiveBlocks();
  if (!PerformanceMode) {
    // Out of the mode the area's clips play as the song again, and nothing launches.
    TSongLockScope song;
    for (int32_t t = 1; t <= kLastTrack; ++t) {
      TPLTrackInfo& info = PlaylistTrackTable[t];
      for (TLiveBlock& b : info.Blocks)
        for (int32_t index : b.Indices)
          if (TPLEvent* item = PlaylistItem(index)) item->FlagsByte &= static_cast<uint8_t>(~kNoteMuted);
      info.Blocks.clear();
      info.NextLivePos = info.LastLivePos = info.LiveRequest = info.ShownClip = -1;
    }
    LiveTrackCount = -1;
  }
  RequestGUIUpdate(TRefresh::MainWindow);
  RequestGUIUpdate(TRefresh::EventEditors);
}

void RebuildLiveBlocks() {
  // The blocks are built apart and trade places with the tracks' under the song lock, which
  // the player steps them under: it never waits for the building, and the old blocks are
  // freed after the lock.
  auto built = std::make_unique<std::vector<TLiveBlock>[]>(kPlaylistTracks);
  int32_t count = -1;
  const std::vector<int32_t> starts = BlockStarts();
  const int32_t area = PerformanceAreaLength();
  for (int32_t i = 0; SongPlaylist && i < SongPlaylist->Count; ++i) {
    const TPLEvent* item = SongPlaylist->Item(i);
    const int32_t t = ClipTrack(item);
    if (item->Pos >= area || !IsLaneClip(item) || t < 1 || t > kLastTrack) continue;
    const int32_t b = BlockOf(starts, item->Pos);
    if (b < 0) continue;
    auto& blocks = built[size_t(t)];
    // Blocks grow only up to the last one that holds a clip, so a track without clips stays empty,
    // which TriggerLiveClip takes as a refusal.
    if (static_cast<int32_t>(blocks.size()) <= b) blocks.resize(static_cast<size_t>(b) + 1);
    TPLEvent copy = *item;
    // MarkClips uses the playlist item's muted flag to show which clip is the target, so the live
    // copy must not inherit it.
    copy.FlagsByte &= static_cast<uint8_t>(~(kNoteMuted | kNoteSelected));
    blocks[static_cast<size_t>(b)].Items.push_back(copy);
    // Items and Indices grow together: the same entry in both means the same clip.
    blocks[static_cast<size_t>(b)].Indices.push_back(i);
    // This ends up as the highest track with a clip, which later loops use as their upper bound.
    count = std::max(count, t);
  }
  {
    TSongLockScope song;
    LiveTrackCount = count;
    for (int32_t t = 0; t < kPlaylistTracks; ++t) {
      PlaylistTrackTable[t].Blocks.swap(built[size_t(t)]);
      PlaylistTrackTable[t].ShownClip = -1;
    }
  }
  ModelHooks().NotifyPlaylistTracksChanged(0);
  // A reset over all tracks: a target survives if its slot still exists and its playlist item is
  // not muted; other targets are forgotten.
  TriggerLiveClip(-1, 0, 3 << lfOpShift, -1);
  UpdateLiveProgress();
}

void TriggerLiveClip(int32_t track, int32_t value, int32_t flags, double fraction) {
  // Controllers and remote clients send these: nothing outside the tracks is indexed.
  if (track != -1 && (track < 1 || track > kLastTrack)) return;
  // The operation sits in bits 16 to 18 and the trigger mode in bits 3 and 4. Flags 0x2001A mean
  // operation 2, mode 3, with lfSchedule set.
  const int32_t op = (flags >> lfOpShift) & 7;
  const bool release = (flags & lfRelease) != 0;
  const int32_t mode = (flags >> 3) & 3;
  int32_t first, last;
  TrackRange(track, flags, op, first, last);
  if (last < first) return;
  const bool single = track != -1 && first == last;
  // 2: the request.
  if (op == 0) {
    for (int32_t t = first; t <= last; ++t) {
      // The block must fit 15 bits so that the shifted slot stays positive. Other values become
      // -1, a request for nothing, which stops the track on a press unless lfNeedRequest is set.
      PlaylistTrackTable[t].LiveRequest = value < 0 || value > 0x7FFF ? -1 : value << 16;
      PlaylistTrackTable[t].LiveTriggerMode = mode;
    }
  } else if (op <= 3) {
    for (int32_t t = first; t <= last; ++t) {
      TPLTrackInfo& info = PlaylistTrackTable[t];
      // For a group launch the named track keeps the request it already has, and the search below
      // then leaves it alone.
      if (!(op == 2 && t == track)) info.LiveRequest = -1;
      info.LiveTriggerMode = mode;
      for (size_t b = 0; b < info.Blocks.size(); ++b)
        for (size_t e = 0; e < info.Blocks[b].Indices.size(); ++e) {
          const int32_t index = info.Blocks[b].Indices[e];
          const int32_t slot = static_cast<int32_t>((b << 16) | e);
          const TPLEvent& live = info.Blocks[b].Items[e];
          if (op == 1 && index == value) info.LiveRequest = slot;
          else if (op == 2 && info.LiveRequest < 0 && live.Group == value) info.LiveRequest = slot;
          else if (op == 3 && info.LiveRequest < 0 && slot == info.NextLivePos) {
            // A reset keeps the clip that plays while it is still there, unmuted.
            const TPLEvent* item = PlaylistItem(index);
            if (item && !(item->FlagsByte & kNoteMuted)) info.LiveRequest = slot;
          }
        }
    }
  } else {
    for (int32_t t = first; t <= last; ++t) PlaylistTrackTable[t].LiveTriggerMode = mode;
    return;
  }
  // 3: a grouped clip launches its group.
  if ((flags & lfGroup) && single && op <= 1) {
    const TPLEvent* live = GetLiveItem(track, PlaylistTrackTable[track].LiveRequest);
    if (live && live->Group != 0) {
      // Clearing lfGroup ends the recursion after one level. The other flags carry over, and
      // operation 2 looks for the group on every live track.
      TriggerLiveClip(-1, live->Group, (flags & ~(lfGroup | (7 << lfOpShift))) | (2 << lfOpShift), fraction);
      return;
    }
  }
  // 4: the target of each track.
  const int32_t givenPress = track >= 1 ? PlaylistTrackTable[track].Press : -1;
  std::vector<int32_t> launched;
  for (int32_t t = first; t <= last; ++t) {
    TPLTrackInfo& info = PlaylistTrackTable[t];
    // -2 stands for a refused launch and -1 for one that may go ahead.
    info.LaunchState = info.Blocks.empty() ? -2 : -1;
    if (!SlotExists(t, info.LiveRequest)) info.LiveRequest = -1;
    if (op == 3) {
      // A reset only drops a target that was not confirmed above. It never adds the track to the
      // launched list, so nothing is scheduled.
      if (info.LiveRequest != info.NextLivePos) {
        info.NextLivePos = -1;
        info.LastLivePos = -1;
      }
      continue;
    }
    bool refused = info.LaunchState == -2 || ((flags & lfNeedRequest) && info.LiveRequest < 0) ||
                   ((flags & lfSamePress) && info.Press != givenPress);
    int32_t request = info.LiveRequest;
    // A launch by playlist index already names one exact clip, so only block and group launches
    // choose an entry.
    if (!refused && request >= 0 && (op == 0 || op == 2)) request = ChooseEntry(info, request, release, fraction);
    if (!refused) {
      // Settings 1 and 2 act on release too: 1 clears the target, 2 moves to what NextLiveBlock
      // gives. The release must match the current target, so letting go of an old pad does not
      // stop a clip launched since. Setting 3 clears the target when its own slot is pressed
      // again.
      switch (info.Press) {
        case 1:
        case 2:
          if (!release) info.NextLivePos = request;
          else if (request == info.NextLivePos && request >= 0)
            info.NextLivePos = info.Press == 1 ? -1 : NextLiveBlock(t, request);
          break;
        case 3:
          if (!release) info.NextLivePos = request == info.NextLivePos ? -1 : request;
          else refused = true;
          break;
        default:
          if (!release) info.NextLivePos = request;
          else refused = true;
          break;
      }
    }
    if (refused) {
      info.LaunchState = -2;
      // A refused single launch ends before marking, scheduling and refresh; in a range only this
      // track is left out.
      if (single) return;
      continue;
    }
    if (!release) {
      if (info.LastLivePos < 0 && info.NextLivePos < 0) info.LiveTriggerMode = 2;
      // Set on a press only, so that ChooseEntry finds the pressed entry again on the matching
      // release.
      info.LastLivePos = info.NextLivePos;
    }
    launched.push_back(t);
  }
  // 5: marking.
  bool changed = false;
  {
    if (flags & lfLockSong) {
      TSongLockScope song;
      MarkClips(first, last, changed);
    } else {
      MarkClips(first, last, changed);
    }
  }
  if (changed) RequestGUIUpdate(TRefresh::EventEditors);
  // 6: scheduling.
  if ((flags & lfSchedule) && PlayState != 0 && !launched.empty()) {
    // Same lock order as in CommitLiveRecording; taking the two the other way round in one place
    // could deadlock. The song lock used for marking has been released by now.
    TMixerLockScope mixer;
    TSongLockScope song;
    for (int32_t t : launched) ScheduleTrack(t, flags);
  }
  if ((flags & lfSchedule) && StartOnInput && StartButtonDown && PlayState == 0) StartOnInputTriggered();
  // 7.
  if (!(flags & lfNoRefresh)) RequestGUIUpdate(TRefresh::PlaylistTracks);
}

bool UpdateLiveProgress() {
  bool any = false;
  for (int32_t t = 1; t <= std::min(LiveTrackCount, kLastTrack); ++t) {
    TPLTrackInfo& info = PlaylistTrackTable[t];
    if (info.PlayingLivePos < 0 && info.ShownClip < 0) continue;
    const int32_t playing = SlotIndex(t, info.PlayingLivePos);
    bool changed = false;
    if (playing >= 0) {
      const TPLEvent* item = PlaylistItem(playing);
      info.LiveClipLength = static_cast<float>(item ? item->Length : TicksPerBar);
      // The player keeps the engine tick the clip began; the progress counts in song ticks.
      info.LiveClipStart = SongPosition - (EngineTick - info.LiveState[0]);
    }
    if (playing != info.ShownClip) {
      info.ShownClip = LiveClipProgress ? playing : -1;
      info.DrawnProgress = -1;
      changed = true;
    }
    int32_t elapsed = SongPosition - info.LiveClipStart;
    if (!LivePreciseProgress) {
      const int32_t step = std::max(TicksPerStep, 1);
      // Rounds up to whole steps, at least one: with a step of 24, 0 gives 24 and 25 gives 48. The
      // value changes once per step, and so does the repaint.
      elapsed = std::max(step, (elapsed + step - 1) / step * step);
    } else {
      elapsed = std::max(0, elapsed);
    }
    if (info.ShownClip >= 0 && elapsed != info.DrawnProgress) {
      info.DrawnProgress = elapsed;
      const int32_t since = SongPosition - info.LiveTriggerTime;
      // The flash fades from 1 at the launch over 0.5 after half a beat to 0 at a full beat, and
      // is 0 when the position lies before the launch.
      info.TriggerFlash = since >= 0 && since < TicksPerBeat ? 1.0f - static_cast<float>(since) / TicksPerBeat : 0.0f;
      changed = true;
    }
    any |= changed;
  }
  if (any) RequestGUIUpdate(TRefresh::PlaylistTracks);
  return any;
}

// Unties the blocks from the playlist: with all indices at -1, PlaylistItem finds nothing for them
// until RebuildLiveBlocks runs again, while the clip copies in Items stay.
void ClearLiveProgress() {
  bool shown = false;
  for (TPLTrackInfo& info : PlaylistTrackTable) {
    shown |= info.ShownClip >= 0;
    info.ShownClip = -1;
    for (TLiveBlock& b : info.Blocks) std::fill(b.Indices.begin(), b.Indices.end(), -1);
  }
  if (shown) RequestGUIUpdate(TRefresh::EventEditors);
}

void ResetLiveSchedule() {
  for (TPLTrackInfo& info : PlaylistTrackTable) info.ScheduledPos = kNoPosition;
}

void CommitLiveRecording() {
  if (!RecordedPlaylist || RecordedPlaylist->Count == 0 || !SongPlaylist) return;
  std::vector<TPLEvent> recorded;
  {
    TMixerLockScope mixer;
    TSongLockScope song;
    for (int32_t i = 0; i < RecordedPlaylist->Count; ++i) recorded.push_back(*RecordedPlaylist->Item(i));
    RecordedPlaylist->Clear();
    const int32_t area = PerformanceAreaLength();
    // Launches that begin inside the area are dropped, as the area holds the source clips
    // themselves.
    recorded.erase(std::remove_if(recorded.begin(), recorded.end(), [&](const TPLEvent& c) { return c.Pos < area; }),
                   recorded.end());
    // Clips go in by start time, so a later launch cuts an earlier one on its track: after
    // 4000..4800, a clip at 4600 shortens the first to 600 ticks.
    std::sort(recorded.begin(), recorded.end(), [](const TPLEvent& a, const TPLEvent& b) { return a.Pos < b.Pos; });
    for (TPLEvent& clip : recorded) {
      const int32_t t = ClipTrack(&clip);
      if (t < 1 || t > kLastTrack) continue;
      const int32_t end = clip.Pos + clip.Length;
      // What lies under the recorded clip on its track is cut at its start or taken out.
      for (int32_t i = SongPlaylist->Count - 1; i >= 0; --i) {
        // Walking down from the end keeps the indices still to be visited valid after a deletion.
        TPLEvent* old = SongPlaylist->Item(i);
        if (ClipTrack(old) != t || !IsLaneClip(old) || old->Pos >= end || old->Pos + old->Length <= clip.Pos) continue;
        if (old->Pos < clip.Pos) old->Length = clip.Pos - old->Pos;
        else SongPlaylist->DeleteAt(i, 1);
      }
      clip.FlagsByte &= static_cast<uint8_t>(~(kNoteMuted | kNoteSelected));
      // A launch recorded for longer or shorter than its source plays exactly its own length.
      double start, sourceEnd;
      if (GetClipSourceRange(&clip, start, sourceEnd) != skNoSource) SetClipSourceRange(&clip, start + clip.Length, start);
      SongPlaylist->AddEvent(&clip);
      PlaylistTrackTable[t].ScheduledPos = end;
    }
  }
  // If everything recorded lay inside the area, the playlist is untouched and the project is not
  // marked as modified.
  if (recorded.empty()) return;
  SetProjectModified(true);
  RequestGUIUpdate(TRefresh::EventEditors);
}

}  // namespace kw
