/*
 * Keeps the settings of the playlist tracks and works out what their performance blocks do next.
 * The state sits in PlaylistTrackTable, indexed by track, and a track number out of range does
 * nothing or gives back a neutral value. A live position packs block and item into one number,
 * which GetLiveItem resolves with bounds checks, so stale positions come out as no item.
 * LiveLaunchTick and LivePositionSync work out timing and NextLiveBlock the follower, while the
 * bit functions collect flags that small tables turn into state codes.
 */
#include "song/PLTrackInfo.h"

#include <algorithm>

#include "audio/mt19937.h"
#include "core/ColorTools.h"
#include "core/EngineState.h"
#include "core/GUIUpdate.h"
#include "core/EngineLocks.h"
#include "core/UserQuestions.h"
#include "engine/EngineServices.h"
#include "song/ModelHooks.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"

namespace kw {

TPLTrackInfo PlaylistTrackTable[kPlaylistTracks];

namespace {

bool ValidTrack(int32_t t) { return t >= 0 && t < kPlaylistTracks; }

// Steps one setting and wraps it into 0..count - 1 under the mixer lock. Adding count after the
// first remainder handles negative sums: 0 stepped by -1 with a count of 7 gives -1 + 7 = 6. The
// sum is taken in 64 bits, so a large delta can't overflow it.
void Cycle(int32_t t, int32_t TPLTrackInfo::*field, int32_t delta, int32_t count) {
  if (!ValidTrack(t)) return;
  TMixerLockScope lock;
  int32_t& v = PlaylistTrackTable[t].*field;
  v = static_cast<int32_t>(((static_cast<int64_t>(v) + delta) % count + count) % count);
}

// The group of the item at a live position; false when there is none.
bool ItemGroup(int32_t t, int32_t position, int32_t& group) {
  // group stays unwritten when there is no item, so callers must test the result before they read
  // it.
  const TPLEvent* item = GetLiveItem(t, position);
  if (!item) return false;
  group = item->Group;
  return true;
}

}  // namespace

void ResetPlaylistTrack(int32_t t) {
  if (!ValidTrack(t)) return;
  SetPLTrackNameAndColor(t, std::string(), kDefaultTrackNameColour);
  TPLTrackInfo& info = PlaylistTrackTable[t];
  info = TPLTrackInfo();
  info.LockedHeight = t < 34 ? -1 : 1;
  // The play counters live in a table of their own, which the assignment of a fresh record doesn't
  // reach.
  PlaylistTrackPlay[t].PlayCount.store(0);
  PlaylistTrackPlay[t].EngineValues[0] = PlaylistTrackPlay[t].EngineValues[1] = 0;
}

void ResetAllPlaylistTracks() {
  for (int32_t t = 0; t < kPlaylistTracks; ++t) ResetPlaylistTrack(t);
}

// The values repeat the initialisers of TPLTrackInfo. A default changed there must change here
// too, or a fresh track would count as edited.
bool IsTrackPerformanceDefault(int32_t t) {
  if (!ValidTrack(t)) return false;
  const TPLTrackInfo& i = PlaylistTrackTable[t];
  return i.Motion == 0 && i.Press == 0 && i.TriggerSync == 5 && i.Queue == 0 && i.Tolerant == 1 &&
         i.PositionSync == 0;
}

bool IsTrackDefault(int32_t t) {
  if (!ValidTrack(t)) return false;
  const TPLTrackInfo& i = PlaylistTrackTable[t];
  return i.Name.empty() && i.Colour == kDefaultTrackNameColour && i.Icon == 0 && i.Size == 1.0f &&
         i.LockedHeight == 1 && i.Enabled && !i.LockToContent && !i.Grouped && IsTrackPerformanceDefault(t);
}

void RenamePlaylistTrack(int x, int y, int32_t t, int32_t flags) {
  (void)flags;
  if (!ValidTrack(t)) return;
  TPLTrackInfo& info = PlaylistTrackTable[t];
  // The dialog works on local copies, so cancelling it leaves the track untouched.
  std::string name = info.Name;
  uint32_t colour = static_cast<uint32_t>(info.Colour);
  int32_t icon = info.Icon;
  std::string presets = ModelHooks().UserDataFolder() + "System/Config/NamePresets_PlaylistTrack.txt";
  if (!EditNameColorIcon(x, y, "Track " + std::to_string(t) + " name", 0, presets, colour, icon, name)) return;
  // The icon is stored before the call that requests the redraw.
  info.Icon = icon;
  SetPLTrackNameAndColor(t, name, static_cast<int32_t>(colour));
  SetProjectModified(true);
}

void CycleTrackMotion(int32_t t, int32_t delta) { Cycle(t, &TPLTrackInfo::Motion, delta, kMotionCount); }
void CycleTrackPress(int32_t t, int32_t delta) { Cycle(t, &TPLTrackInfo::Press, delta, kPressCount); }
void CycleTrackTriggerSync(int32_t t, int32_t delta) { Cycle(t, &TPLTrackInfo::TriggerSync, delta, kSyncCount); }
void CycleTrackPositionSync(int32_t t, int32_t delta) { Cycle(t, &TPLTrackInfo::PositionSync, delta, kSyncCount); }

void UpdatePlaylistItemLengths(int32_t kinds) {
  if (!SongPlaylist) return;
  for (int i = 0; i < SongPlaylist->Count; ++i) {
    TPLEvent* item = SongPlaylist->Item(i);
    const uint32_t ref = item->Reference();
    // Channel clips are told by a reference below 0x10000000. They and pattern items are measured
    // between their own offsets, while a block takes the whole loop length of its pattern.
    if (((kinds & 4) && IsPatternItemRef(ref)) || ((kinds & 1) && ref < 0x10000000u)) {
      item->Length = GetClipLength(item);
    } else if ((kinds & 2) && ref == kPatternBlockRef) {
      const int pattern = 999 - item->Key;
      // Key 996 names pattern 3. Slot 0 and keys that lead outside the table leave the item's
      // length as it was.
      if (pattern >= 1 && pattern < kPatternSlots) item->Length = PatternTable[pattern].LoopLength;
    }
  }
}

// Position 0x20001 is item 1 of block 2. The pointer leads into the block's vector, so it holds
// only until that vector changes.
const TPLEvent* GetLiveItem(int32_t t, int32_t position) {
  if (!ValidTrack(t) || position < 0) return nullptr;
  const auto& blocks = PlaylistTrackTable[t].Blocks;
  const size_t b = static_cast<size_t>(position >> 16), i = static_cast<size_t>(position & 0xFFFF);
  if (b >= blocks.size() || i >= blocks[b].Items.size()) return nullptr;
  return &blocks[b].Items[i];
}

int32_t GetTrackLiveBlock(int32_t t) {
  if (!ValidTrack(t)) return -1;
  const int32_t pos = PlaylistTrackTable[t].PlayingLivePos;
  return pos < 0 ? -1 : pos >> 16;
}

int32_t NextLiveItemPosition(int32_t t) {
  if (!ValidTrack(t)) return -1;
  const TPLEvent* item = GetLiveItem(t, PlaylistTrackTable[t].NextLivePos);
  // This is the item's tick in the playlist, not a packed live position.
  return item ? item->Pos : -1;
}

void ScheduleLiveBlock(int32_t t, int32_t position, int32_t value) {
  if (!ValidTrack(t)) return;
  TPLTrackInfo& info = PlaylistTrackTable[t];
  info.NextLivePos = position;
  info.LaunchValue = value;
  // The stamp records the engine block in which the request was made. The position is stored
  // unchecked; GetLiveItem does the bounds check when it is resolved.
  info.LaunchStamp = EngineBlockCounter();
}

bool IsTrackIdleEnabled(int32_t t) {
  return ValidTrack(t) && PlaylistTrackTable[t].Enabled && PlaylistTrackTable[t].LiveStart == kNoPosition;
}

void ResetLiveStates() {
  for (TPLTrackInfo& info : PlaylistTrackTable) info.PlayingLivePos = info.LiveValue = info.NextLivePos = -1;
}

// Picks the position that follows from: the same item index in another block, provided that item
// has the same group. Motion 0 and unknown values stay on from, and -1 means stop.
int32_t NextLiveBlock(int32_t t, int32_t from) {
  if (!ValidTrack(t)) return from;
  const TPLTrackInfo& info = PlaylistTrackTable[t];
  int32_t group;
  switch (info.Motion) {
    case 1:
      return -1;
    case 2:
    case 3:
    case 4: {
      if (!ItemGroup(t, from, group)) return from;
      const int32_t n = static_cast<int32_t>(info.Blocks.size());
      const int32_t block = from >> 16, index = from & 0xFFFF;
      // With three blocks and from in block 2, the first step gives block 3, past the end: motion
      // 2 wraps to block 0, 3 stays and 4 stops. In the wrapping case the last step comes back to
      // the starting block itself.
      for (int32_t k = 1; k <= n; ++k) {
        int32_t b = block + k;
        if (b >= n) {
          if (info.Motion == 3) return from;
          if (info.Motion == 4) return -1;
          // One subtraction is enough, since block is below n and k is at most n.
          b -= n;
        }
        int32_t group2;
        if (ItemGroup(t, (b << 16) | index, group2) && group2 == group) return (b << 16) | index;
      }
      return from;
    }
    case 5:
    case 6: {
      if (!ItemGroup(t, from, group)) return from;
      const int32_t index = from & 0xFFFF, own = from >> 16;
      // The audio thread steps the blocks: the candidates are counted, then the chosen one is
      // found by a second walk, with no list to allocate.
      auto candidate = [&](int32_t b) {
        int32_t group2;
        // Motion 6 leaves out the block that is playing. If it is the sole match, the count is 0
        // and the track stays on it.
        return !(info.Motion == 6 && b == own) && ItemGroup(t, (b << 16) | index, group2) && group2 == group;
      };
      const int32_t blocks = static_cast<int32_t>(info.Blocks.size());
      int32_t count = 0;
      for (int32_t b = 0; b < blocks; ++b) count += candidate(b) ? 1 : 0;
      if (count == 0 || !GlobalRandom) return from;
      const double r = GlobalRandom->Next() / 4294967296.0;
      // With three candidates, r = 0.5 gives k = 1, the second one. The min keeps k on the last
      // candidate should the product reach count.
      int32_t k = std::min(static_cast<int32_t>(r * count), count - 1);
      for (int32_t b = 0; b < blocks; ++b)
        if (candidate(b) && k-- == 0) return (b << 16) | index;
      return from;
    }
    default:
      return from;
  }
}

int32_t LiveLaunchTick(int32_t t, int32_t mode, int32_t tick, int32_t blockLength, int32_t tolerance) {
  if (mode >= 2 || !ValidTrack(t)) return tick;
  const TPLTrackInfo& info = PlaylistTrackTable[t];
  int32_t g;
  if (mode == 1) {
    g = ModelHooks().PlaylistSnapTicks();
  } else if (info.TriggerSync == kSyncAuto) {
    g = std::min(TicksPerBeat * 4, blockLength);
  } else {
    static const int32_t kQuarters[6] = {0, 1, 2, 4, 8, 16};
    // The table counts quarter beats: at 96 ticks per beat, setting 3 gives 96 * 4 / 4 = 96 ticks.
    // Setting 0 gives a grid of 0, which leaves the tick as it is.
    g = TicksPerBeat * kQuarters[std::clamp(info.TriggerSync, 0, 5)] / 4;
  }
  if (g > 1) {
    // Rounds up to the grid, but a tolerant track pulls a slightly late launch back. With a grid
    // of 96, tick 100 becomes 195 and then 192; with a tolerance of 10 it becomes 185 and then 96,
    // so the result can lie before the tick passed in.
    tick += g - 1;
    if (info.Tolerant) tick -= std::min(g, tolerance);
    tick -= tick % g;
  }
  return tick;
}

int32_t LivePositionSync(int32_t t, int32_t offset, int32_t length) {
  if (!ValidTrack(t)) return 0;
  const int32_t sync = PlaylistTrackTable[t].PositionSync;
  // A block of no length has no position to keep.
  if (sync == 0 || length <= 0) return 0;
  if (sync == kSyncAuto) return offset % length;
  static const int32_t kQuarters[5] = {1, 2, 4, 8, 16};
  // The grid can't exceed the block. At 96 ticks per beat, sync 3 makes it 96, so offset 250 gives
  // 58; a block of 48 ticks gives 250 % 48 = 10.
  const int32_t grid = std::min(length, TicksPerBeat * kQuarters[std::clamp(sync - 1, 0, 4)] / 4);
  return grid > 0 ? offset % grid : 0;
}

int32_t LiveBlockBits(int32_t t, int32_t b) {
  if (!ValidTrack(t) || b < 0) return 0;
  const TPLTrackInfo& info = PlaylistTrackTable[t];
  // Bit 1 means the block holds items, 2 that it is playing, 4 that it is scheduled. The state
  // tables are indexed by this sum, so they must keep eight entries in this order.
  int32_t bits = 0;
  if (b < static_cast<int32_t>(info.Blocks.size()) && !info.Blocks[static_cast<size_t>(b)].Items.empty()) bits |= 1;
  if (info.PlayingLivePos >= 0 && (info.PlayingLivePos >> 16) == b) bits |= 2;
  if (info.NextLivePos >= 0 && (info.NextLivePos >> 16) == b) bits |= 4;
  return bits;
}

int32_t LiveBlockState(int32_t t, int32_t b) {
  // A scheduled block shows 2 even while it plays; playing alone shows 3.
  static const int32_t kStates[8] = {0, 1, 3, 3, 2, 2, 2, 2};
  return kStates[LiveBlockBits(t, b)];
}

int32_t LiveBlockPadState(int32_t t, int32_t b) {
  // Pads don't tell playing from scheduled: both give 2, the highest code.
  static const int32_t kStates[8] = {0, 1, 2, 2, 2, 2, 2, 2};
  return kStates[LiveBlockBits(t, b)];
}

int32_t LiveRangeState(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  int32_t best = 0;
  // Track 0 is left out. No state exceeds 2, so the rest of a row can be skipped once it is found.
  for (int32_t t = std::max(top, 1); t <= std::min(bottom, kPlaylistTracks - 1); ++t)
    for (int32_t b = std::max(left, 0); b <= right; ++b) {
      const int32_t s = LiveBlockPadState(t, b);
      best = std::max(best, s);
      if (s > 1) break;
    }
  return best;
}

int32_t TrackLiveBits(int32_t t) {
  if (!ValidTrack(t)) return 0;
  const TPLTrackInfo& info = PlaylistTrackTable[t];
  return (info.Blocks.empty() ? 0 : 1) | (info.PlayingLivePos >= 0 ? 2 : 0) | (info.NextLivePos >= 0 ? 4 : 0);
}

int32_t TrackLiveState(int32_t t) {
  // Here playing outranks scheduled, unlike in LiveBlockState: 1 playing, 3 scheduled, 2 idle with
  // blocks. Without blocks the state is 0 whatever the positions say.
  static const int32_t kStates[8] = {0, 2, 0, 1, 0, 3, 0, 1};
  return kStates[TrackLiveBits(t)];
}

std::string LiveBlockName(int32_t t, int32_t b) {
  if (!ValidTrack(t)) return std::string();
  if (b == -1) return PlaylistTrackTable[t].Name;
  // The first item speaks for its block, and b = -1 stands for the track itself.
  const TPLEvent* item = GetLiveItem(t, b << 16);
  return item ? ModelHooks().PlaylistItemName(item) : std::string();
}

int32_t LiveBlockValue(int32_t t, int32_t b) {
  if (!ValidTrack(t)) return 0;
  const TPLEvent* item = b >= 0 ? GetLiveItem(t, b << 16) : nullptr;
  return item ? ModelHooks().PlaylistItemValue(item) : PlaylistTrackTable[t].Colour;
}

void SetPLTrackNameAndColor(int32_t track, const std::string& name, int32_t colour) {
  if (track < 0 || track >= kPlaylistTracks) return;
  TPLTrackInfo& info = PlaylistTrackTable[track];
  // The colour is softened before it is stored, so reading it back may not give the value passed
  // in. The derived colours all start from the softened one.
  const uint32_t c = SoftenColor(static_cast<uint32_t>(colour)) & 0xFFFFFFu;
  info.Name = name;
  info.Colour = static_cast<int32_t>(c);
  info.DerivedColours[0] = c;
  info.DerivedColours[1] = ColorAdd(c, 128) & 0xFFFFFFu;
  float h, l, s;
  ColorToHSL(c, h, l, s);
  // The vivid variant keeps the hue at twice the saturation, in pixel order for the header.
  info.DerivedColours[2] = SwapRB(HSLToColor(h, 0.675f, std::min(1.0f, 2 * s)));
  if (!LoadingProject) RequestGUIUpdate(TRefresh::EventEditors);
}

namespace {
int32_t SelectionStart = -1, SelectionEnd = -1;
}  // namespace

void GetPlaylistTimeSelection(int32_t& start, int32_t& end) {
  start = SelectionStart;
  end = SelectionEnd;
}

void SetPlaylistTimeSelection(int32_t start, int32_t end) {
  SelectionStart = start;
  SelectionEnd = end;
}

}  // namespace kw
