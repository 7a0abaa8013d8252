// The pattern table: 1000 slots (numbers 1 to 999 used), each naming a pattern and owning
// its controller and note containers and its time markers, with cached lengths and key
// ranges. Also the play counts behind change notices, and ForEachSongEvent, the walk over
// every tick value and event ID of the song.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "song/CtrlRecChannel.h"
#include "song/NoteRecChannel.h"
#include "song/TimeMarkerChan.h"

namespace kw {

inline constexpr int kPatternSlots = 1000;
inline constexpr int kPlaylistTracks = 200;
inline constexpr int32_t kDefaultPatternColour = 0x565148;

// Running plays of a pattern or playlist track, raised and lowered by the audio thread.
struct TPlayCounter {
  std::atomic<int32_t> PlayCount{0};
  int32_t EngineValues[2] = {0, 0};  // kept for the player

  TPlayCounter() = default;
  // Copies take the count as it is (slots are moved while nothing plays).
  TPlayCounter(const TPlayCounter& o) { *this = o; }
  TPlayCounter& operator=(const TPlayCounter& o) {
    PlayCount.store(o.PlayCount.load());
    EngineValues[0] = o.EngineValues[0];
    EngineValues[1] = o.EngineValues[1];
    return *this;
  }
};

struct TPatInfo {
  std::string Name;  // shown as "Pattern n" when empty
  int32_t Colour = kDefaultPatternColour;
  int32_t Reserved = 0;
  int32_t BeatsPerBar = 0;  // the pattern's own beats per bar; 0 = the song's
  uint8_t StepLoop = 0;     // the step position wraps at the step count
  std::unique_ptr<TCtrlRecChannel> Ctrl;   // created on first use
  std::unique_ptr<TNoteRecChannel> Notes;  // created on first use
  TTimeMarkerChan Markers;
  int32_t ContentLength = 0;  // end of events, unmuted notes and the last marker
  int32_t Length = 0;         // content rounded up to bars, or the visual-length marker
  int32_t StepCount = 16;     // steps shown in the step grid
  int32_t LoopLength = 0;
  int32_t LowestKey = 60;
  int32_t HighestKey = 131;
  int32_t AutomatedIds = 0;  // distinct event IDs of the controller container
  int32_t PlaySource = 0;    // set by the player
  int32_t PlayStart = kNoPosition;
  int32_t PlayEnd = kNoEnd;
  TPlayCounter Play;
  uint8_t Valid = 1;
};

extern TPatInfo PatternTable[kPatternSlots];
// Play counters of the playlist tracks (0..199).
extern TPlayCounter PlaylistTrackPlay[kPlaylistTracks];
// The loop length of the current pattern, kept for the step grid.
extern int32_t CurrentLoopLength;
// The tick the next editor window that opens scrolls to; -1 between uses.
extern int32_t EditorScrollTick;
// Patterns and tracks that hold engine state (rebuilt by ResetPlayCounts).
extern std::vector<int> EngineStatePatterns;
extern std::vector<int> EngineStateTracks;

// The load-time set-up of the module: pattern 0 reset.
void InitializePatterns();

// Pattern slots.
void ResetPattern(int n);
// True when the slot's content length is 0 or less, its valid byte is set and (withName) it has no
// name.
bool IsPatternEmpty(int pattern, bool withName);
TCtrlRecChannel* PatternCtrlChannel(int n, bool notify);
TNoteRecChannel* PatternNoteChannel(int n, bool notify);
void RenumberContainerOwners();
// The name, or "Pattern n" when it has none (then returns true).
bool GetPatternName(int n, std::string& out, bool stripDash);
void SetPatternName(int n, const std::string& name);
std::string UniquePatternName(const std::string& base);
void SetPatternColour(int n, int32_t colour);
void UpdatePatternLength(int n);
void UpdateAllPatternLengths();
int32_t PatternLengthInSteps(int n);
int32_t FirstEventTick(int n);
void UpdateCurrentLoopLength();
void OpenPatternEditorAt(int n, int32_t selStart, int32_t selEnd, int32_t tick);
int NameMainAutomationPattern();
void ClearPlaylistAndPatterns();
// The name dialog for pattern n, or for the patterns selected in the browser when n is 0.
void RenamePatternsDialog(int x, int y, int n);

// Play counts and change notices. A reference names a pattern (0x50000000 + (n << 16)..)
// or a playlist track (0x60000000 + (t << 16)).
void ChangePlayCount(int32_t reference, int delta);
void NotifyItemChanged(int32_t reference);
void ResetPlayCounts();

// The song-wide walk. The parts visited depend on WalkFlags: 1 song containers and lists,
// 2 undo history, 4 editor selections, 8 link targets, 16 refresh the main window at the
// end, 32 skip the pattern slots, 64 skip the remote-control links, 128 leave the playlist
// items' lengths as they are (a file being read: its patterns have no lengths yet).
enum : int32_t {
  kWalkSong = 1,
  kWalkUndo = 2,
  kWalkEditors = 4,
  kWalkLinkTargets = 8,
  kWalkRefresh = 16,
  kWalkSkipPatterns = 32,
  kWalkSkipLinks = 64,
  kWalkKeepItemLengths = 128,
  // While a project file is read.
  kWalkReading = kWalkSong | kWalkLinkTargets | kWalkKeepItemLengths,
};
extern int32_t WalkFlags;
// Lowered while a walk runs, raised after it.
extern std::atomic<int32_t> SongWalkCounter;
void ForEachSongEvent(TEventProc routine);
// Present one loose value to a walk routine in an item-like record (with CurrentRecChannel
// nil) and write it back: an event ID or reference as (0x80000001, id), a tick as (tick,
// 2147483647). They return false when the routine removed the value (ID word -1).
bool WalkLooseId(int32_t& id, TEventProc routine);
bool WalkLooseTick(int32_t& tick, TEventProc routine);

}  // namespace kw
