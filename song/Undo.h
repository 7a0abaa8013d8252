// The undo history: a ring of items, each saved just before an edit with a name and kind
// bits that select what it copies (the current pattern's events and notes, the playlist,
// markers, a parameter value, channel states). Undo and redo are one operation: restoring an
// item swaps its copies with the live data and flips the item's state. Also the internal
// clipboard's containers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Stream.h"
#include "engine/PublicChannel.h"
#include "song/CtrlRecChannel.h"
#include "song/NoteRecChannel.h"
#include "song/PLRecChannel.h"
#include "song/RecChannel.h"
#include "song/TimeMarkerChan.h"

namespace kw {

class TPublicChannel;

// Kind bits: what an item copies and restores.
enum : int32_t {
  ukPatternCtrl = 0x1,
  ukPatternNotes = 0x2,
  ukPlaylist = 0x4,
  ukKnobTweak = 0x20,
  ukRecordedFiles = 0x100,
  ukArticulators = 0x200,
  ukPatternMarkers = 0x400,
  ukSongMarkers = 0x800,
  ukChannelSettings = 0x1000,
  ukLastReset = 0x10000,
};

struct TArticulatorUndoState {
  int32_t HolderID;
  std::unique_ptr<TMemoryStream> State;
};

// A channel object holding a copy of a channel's settings.
struct TChannelUndoCopy {
  int32_t HolderID;
  std::unique_ptr<TPublicChannel> Settings;
};

class TUndoItem {
 public:
  TUndoItem() = default;
  TUndoItem(const TUndoItem&) = delete;
  TUndoItem& operator=(const TUndoItem&) = delete;

  // Empties what the previous kinds copied and takes the new name and kinds (state 0).
  void Clear(const std::string& name, int32_t kinds);
  // Clear, then copies what the kinds select.
  void Save(const std::string& name, int32_t kinds);
  // Swaps the copies with the live data and flips the state.
  void Restore();
  // After a song-wide walk: kinds whose event ID or channels were all removed are dropped;
  // true when the kinds changed.
  bool DropRemoved();

  std::string Name;
  int32_t Kinds = 0;
  double TimeStamp = 0;  // date-time of the save
  uint8_t State = 0;     // 0 as saved (the live data is newer), 1 restored once
  uint8_t RefreshViews = 1;
  int32_t Pattern = 0;   // CurrentPattern at the save
  TCtrlRecChannel CtrlCopy;
  TNoteRecChannel NoteCopy;
  TPLRecChannel PlaylistCopy;
  int32_t CoalesceID = -1;  // -1 none
  int32_t ValueID = 0;
  int32_t StoredValue = 0;
  uint32_t CoalesceStamp = 0;  // system milliseconds
  std::vector<uint8_t> StepData;
  std::vector<TArticulatorUndoState> ArticulatorStates;
  TTimeMarkerChan PatternMarkers, SongMarkersCopy;
  std::vector<std::string> RecordedFiles;
  std::vector<TChannelUndoCopy> ChannelCopies;
  uint32_t PluginTweakStamp = 0;
};

// The clock of the coalescing stamps (system milliseconds); tests may replace it.
extern uint32_t (*UndoClock)();
// Prefix texts by the item's state (menu) and after a restore (messages).
extern const char* const UndoMenuPrefix[2];  // "Undo ", "Redo "

// The ring.
void SetUndoLevels(int32_t n);
void ResetUndoHistory();
void ClearUndoHistory();
TUndoItem* NextUndoItem();
TUndoItem* CurrentUndoItem();
// 0 <= i < count: the i-th newest item; else null.
TUndoItem* UndoItemAt(int32_t i);
int32_t UndoLevels();
int32_t UndoCount();
int32_t UndoLevel();

// The song-wide walk's part of the history: every item's copies by its kinds (containers,
// markers, its event ID, the holder IDs of its channel states), then the internal
// clipboard's playlist. Kinds whose IDs were all removed are dropped.
void WalkUndoHistory(TEventProc routine);

void SaveUndo(const std::string& name, int32_t kinds);
// Counts every step saved so far: a mark to tell the steps saved after it.
uint32_t UndoSaveSerial();
// Takes the steps saved since the mark back out of the history (only at the newest level): a
// mouse gesture given up leaves no step of its own. What those steps pushed out (redo steps, the
// oldest step of a full ring) stays gone, as after any edit.
void DropUndoStepsSince(uint32_t serial);
void SaveChannelUndo(const std::string& name, TPublicChannel* channel);
void AddArticulatorState(TUndoItem* item, TPublicChannel* channel);
void AddRecordedFileUndo(const std::string& fileName);
void AddChannelCopy(TUndoItem* item, TPublicChannel* channel);
// 1 when a step was saved, 0 when merged into a tweak of the same ID less than 500 ms ago or
// when called off the GUI thread.
int32_t KnobTweakUndo(int32_t eventId);
// Knob tweaks asked for so far, and the last ID.
extern int32_t KnobTweakRequests;
extern int32_t LastKnobTweakID;
int32_t PluginTweakUndo(const std::string& name, TPublicChannel* channel);
// PluginTweakUndo named by the channel and the long hint of the control tweaked.
int32_t PluginControlTweakUndo(const std::string& controlHint, TPublicChannel* channel);
std::string GetUndoItemName(const TUndoItem* item);
void GetUndoTexts(std::string& undoText, std::string& redoText);
std::string UndoLevelText();
// Undoes or redoes up to the target level; returns the message shown.
std::string UndoStep(int32_t target);
std::string ToggleUndo();

// Parameter values on the clipboard: the value normalised to 0..1 as text; pasting takes a
// plain number, a percentage or a fraction; typing in asks for the value.
void CopyEventValue(int32_t id);
void PasteEventValue(int32_t id);
void TypeInEventValue(int32_t id);

// The internal clipboard.
struct TInternalClipboard {
  std::vector<uint8_t> StepData;
  TCtrlRecChannel Ctrl;
  int32_t CtrlLength = 0;  // ticks of the range the automation events were copied from
  TNoteRecChannel Notes;
  TPLRecChannel Playlist;
  TMemoryStream Stream;
  int32_t ContentKind = 0;
};
extern TInternalClipboard InternalClipboard;
void ClearInternalClipboard();
void ResetInternalClipboard(int32_t kind);

// Load-time set-up (20 levels) and clean-up of the unit.
void InitUndo();
void DoneUndo();

}  // namespace kw
