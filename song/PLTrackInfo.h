// The 200 playlist tracks: each track's name, look and switches, and the performance
// settings that decide how its blocks launch and which block follows. In performance mode a
// track's items are grouped into performance blocks that launch like clips.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Relaxed.h"
#include "song/PLRecChannel.h"
#include "song/Patterns.h"

namespace kw {

struct TLiveBlock {
  std::vector<TPLEvent> Items;
  std::vector<int32_t> Indices;  // each item's index in the song's playlist, -1 forgotten
};

// Performance settings.
enum : int32_t {
  kMotionCount = 7,        // "Stay", "One shot", "March && wrap", "March && stay", "March && stop", "Random", "Exclusive random"
  kPressCount = 4,         // "Retrigger", "Hold && stop", "Hold && motion", "Latch"
  kSyncCount = 7,          // "Off", "1/4 beat", "1/2 beat", "1 beat", "2 beats", "4 beats", "Auto"
  kSyncAuto = 6,
};
constexpr int32_t kDefaultTrackNameColour = 0x565148;

struct TPLTrackInfo {
  std::string Name;
  int32_t Colour = kDefaultTrackNameColour;
  int32_t Icon = 0;
  float Size = 1.0f;         // display height factor
  int32_t LockedHeight = 1;  // above 0: the height in pixels the track is locked to
  TRelaxed<uint8_t> Enabled = 1;  // the header writes it unlocked while the audio thread reads it
  uint8_t LockToContent = 0;
  uint8_t Grouped = 0;       // grouped with the track above
  int32_t Motion = 0;
  int32_t Press = 0;
  int32_t TriggerSync = 5;
  int32_t Queue = 0;
  int32_t Tolerant = 1;
  int32_t PositionSync = 0;
  uint32_t DerivedColours[3] = {0, 0, 0};  // the colour, a light and a vivid variant
  int32_t Top = 0, Height = 0, TitleHeight = -2;  // the playlist's layout (title -2: none)
  int32_t PlayingLivePos = -1;  // (block << 16) | item, -1 none
  int32_t LiveValue = -1;
  int32_t NextLivePos = -1;
  int32_t LaunchValue = -1;
  int32_t LaunchStamp = -1;
  int32_t LiveState[2] = {-1, 0};
  int32_t LiveStart = kNoPosition;  // song tick at which live playing began
  std::vector<TLiveBlock> Blocks;
  // The launch state performance mode keeps (engine/PerformanceMode).
  int32_t LaunchState = -1;       // -1 ready, -2 refused
  int32_t LiveRequest = -1;       // (block << 16) | entry, -1 none
  int32_t LiveTriggerMode = 0;
  int32_t LastLivePos = -1;
  int32_t ShownClip = -1;         // playlist index of the clip shown as playing
  int32_t LiveClipStart = 0;      // song tick the shown clip began
  int32_t LiveTriggerTime = 0;    // song tick of the last launch
  int32_t DrawnProgress = -1;
  float LiveClipLength = 0;
  float TriggerFlash = 0;         // 1 at a launch, fading to 0 over a beat
  int32_t ScheduledPos = kNoPosition;
  int32_t CtrlValues[3] = {0x8000, 0x8000, 0x8000};
};

extern TPLTrackInfo PlaylistTrackTable[kPlaylistTracks];

void ResetPlaylistTrack(int32_t t);
void ResetAllPlaylistTracks();
bool IsTrackPerformanceDefault(int32_t t);
bool IsTrackDefault(int32_t t);
void RenamePlaylistTrack(int x, int y, int32_t t, int32_t flags);
void CycleTrackMotion(int32_t t, int32_t delta);
void CycleTrackPress(int32_t t, int32_t delta);
void CycleTrackTriggerSync(int32_t t, int32_t delta);
void CycleTrackPositionSync(int32_t t, int32_t delta);
// Kind bits: 1 channel clips, 2 pattern blocks, 4 pattern items.
void UpdatePlaylistItemLengths(int32_t kinds);

// Live positions.
const TPLEvent* GetLiveItem(int32_t t, int32_t position);
int32_t GetTrackLiveBlock(int32_t t);
int32_t NextLiveItemPosition(int32_t t);
void ScheduleLiveBlock(int32_t t, int32_t position, int32_t value);
bool IsTrackIdleEnabled(int32_t t);
void ResetLiveStates();
int32_t NextLiveBlock(int32_t t, int32_t from);
// The tick at which a block launched at tick plays (mode 0 the track's trigger sync, 1 the
// editor's snap, 2 and above at once).
int32_t LiveLaunchTick(int32_t t, int32_t mode, int32_t tick, int32_t blockLength, int32_t tolerance);
int32_t LivePositionSync(int32_t t, int32_t offset, int32_t length);

// State codes for drawing and controller pads.
int32_t LiveBlockBits(int32_t t, int32_t b);
int32_t LiveBlockState(int32_t t, int32_t b);
int32_t LiveBlockPadState(int32_t t, int32_t b);
int32_t LiveRangeState(int32_t left, int32_t top, int32_t right, int32_t bottom);
int32_t TrackLiveBits(int32_t t);
int32_t TrackLiveState(int32_t t);
std::string LiveBlockName(int32_t t, int32_t b);
int32_t LiveBlockValue(int32_t t, int32_t b);

// Sets a playlist track's name and colour (saturation at most 0.4, lightness 0.25..0.45) with
// its derived colours.
void SetPLTrackNameAndColor(int32_t track, const std::string& name, int32_t colour);
// The length in ticks of a playlist clip or pattern item between its offsets, at least 1.
int32_t GetClipLength(const TPLEvent* item);
// The playlist's time selection, kept with the project; start -1 = none.
void GetPlaylistTimeSelection(int32_t& start, int32_t& end);
void SetPlaylistTimeSelection(int32_t start, int32_t end);

}  // namespace kw
