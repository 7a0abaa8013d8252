/*
 * Records edits as steps in a ring of reused items and moves back and forth through them. Head is
 * the newest item, Count how many are valid and Level how many are undone; NextUndoItem turns
 * these into the slot for a new step, and UndoStep walks Level towards a target, calling Restore
 * on the items it passes. Restore exchanges saved and live data, so the same call undoes and
 * redoes. A step has to be saved before its edit, since it copies the data as it stands. With an
 * empty ring no step is saved.
 */
#include "song/Undo.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "audio/WAVFiles.h"
#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "core/HintBar.h"
#include "core/MsgForm.h"
#include "core/SysTools.h"
#include "core/UserQuestions.h"
#include "engine/ChanList.h"
#include "engine/EngineServices.h"
#include "platform/Trash.h"
#include "platform/WinMessages.h"
#include "song/EventIDs.h"
#include "song/ModelHooks.h"
#include "song/PLTrackInfo.h"
#include "song/Patterns.h"
#include "song/ProjectSettings.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"

namespace kw {

uint32_t (*UndoClock)() = TimeGetTime;
int32_t KnobTweakRequests = 0;
int32_t LastKnobTweakID = 0;
const char* const UndoMenuPrefix[2] = {"Undo ", "Redo "};
TInternalClipboard InternalClipboard;

namespace {

// Messages by the state after a restore.
const char* const kRestoredPrefix[2] = {"Redone ", "Undone "};
constexpr uint32_t kCoalesceMs = 500;

std::vector<std::unique_ptr<TUndoItem>> Ring;
int32_t Head = 0;   // the newest item
int32_t Count = 0;  // valid items
int32_t Level = 0;  // steps undone now; 0 = at the newest
uint32_t SaveSerial = 0;  // steps saved so far

// Adding n brings a negative remainder back into range: with 20 slots, -1 becomes 19. The ring
// must not be empty, because n is the divisor.
int32_t Wrap(int32_t i) {
  const int32_t n = static_cast<int32_t>(Ring.size());
  return ((i % n) + n) % n;
}

void RefreshUndoView() { RequestGUIUpdate(TRefresh::BrowserHistory); }

// The channel of a holder ID when it still exists.
TPublicChannel* ChannelOfHolder(int32_t holderID) {
  // The upper half of a holder ID is the channel index, so 0x00030000 asks for channel 3. The
  // comparison with HolderID() then rejects an ID that the channel found there does not carry.
  if (holderID < 0 || holderID >= 0x20000000) return nullptr;
  TPublicChannel* c = ChanList().GetChannel(holderID >> 16);
  return c && c->HolderID() == holderID ? c : nullptr;
}

void ShowHint(const std::string& text) {
  ShowHintBarText(text);
}

}  // namespace

// The old Kinds decide which copies are emptied, so they must be read before the new ones are
// stored. Resetting CoalesceID keeps a reused item from being taken for a recent tweak.
void TUndoItem::Clear(const std::string& name, int32_t kinds) {
  if (Kinds & ukPatternCtrl) CtrlCopy.Reset();
  if (Kinds & ukPatternNotes) NoteCopy.Reset();
  if (Kinds & ukPlaylist) PlaylistCopy.Reset();
  if (Kinds & ukPatternMarkers) ClearMarkers(PatternMarkers);
  if (Kinds & ukSongMarkers) ClearMarkers(SongMarkersCopy);
  CoalesceID = -1;
  StepData.clear();
  ArticulatorStates.clear();
  RecordedFiles.clear();
  ChannelCopies.clear();
  Kinds = kinds;
  Name = name;
  State = 0;
  TimeStamp = NowDateTime();
}

// Copies only pattern data, the playlist and markers. For the other kinds the caller adds the data
// afterwards, as AddArticulatorState and AddChannelCopy do.
void TUndoItem::Save(const std::string& name, int32_t kinds) {
  Clear(name, kinds);
  Pattern = CurrentPattern;
  const bool validPattern = Pattern >= 0 && Pattern < kPatternSlots;
  if (kinds & ukPatternCtrl) {
    if (validPattern && PatternTable[Pattern].Ctrl) CtrlCopy.Assign(PatternTable[Pattern].Ctrl.get());
    else CtrlCopy.Reset();
  }
  if (kinds & ukPatternNotes) {
    if (validPattern && PatternTable[Pattern].Notes) NoteCopy.Assign(PatternTable[Pattern].Notes.get());
    else NoteCopy.Reset();
  }
  if ((kinds & ukPlaylist) && SongPlaylist) PlaylistCopy.Assign(SongPlaylist);
  if ((kinds & ukPatternMarkers) && validPattern) CopyMarkers(PatternTable[Pattern].Markers, PatternMarkers);
  if (kinds & ukSongMarkers) CopyMarkers(SongMarkers, SongMarkersCopy);
  RefreshUndoView();
}

void TUndoItem::Restore() {
  const bool validPattern = Pattern >= 0 && Pattern < kPatternSlots;
  if (Kinds & ukArticulators) {
    TMixerLockScope lock;
    for (TArticulatorUndoState& a : ArticulatorStates) {
      TPublicChannel* c = ChannelOfHolder(a.HolderID);
      if (!c || !c->Articulator || !a.State) continue;
      // The live state is written to a new stream before the saved one is loaded over it, and then
      // takes its place for the next Restore. The saved stream is rewound first, as writing left
      // its position at the end.
      auto current = std::make_unique<TMemoryStream>();
      c->Articulator->Stream(*current, -1);
      a.State->SetPosition(0);
      c->Articulator->Stream(*a.State, 0);
      a.State = std::move(current);
    }
  }
  if (Kinds & (ukPatternCtrl | ukPatternNotes | ukPlaylist)) {
    {
      // All containers change in one hold of the lock, so the engine cannot meet a half-restored
      // step. The view updates below wait until the lock is released.
      TMixerLockScope lock;
      if ((Kinds & ukPatternCtrl) && validPattern) CtrlCopy.Exchange(PatternCtrlChannel(Pattern, false));
      if ((Kinds & ukPatternNotes) && validPattern) NoteCopy.Exchange(PatternNoteChannel(Pattern, false));
      if ((Kinds & ukPlaylist) && SongPlaylist) PlaylistCopy.Exchange(SongPlaylist);
    }
    if (RefreshViews) {
      if (Kinds & (ukPatternCtrl | ukPatternNotes)) PatternDataChanged();
      if (Kinds & ukPlaylist) UpdatePlaylistItemLengths(7);
    }
  }
  if (Kinds & ukKnobTweak) {
    // A swap by hand: with 40 stored and 90 live, undo writes 40 and keeps 90, and redo does the
    // reverse. Clearing CoalesceID makes the next tweak of this parameter a new step instead of
    // merging it into this restored one.
    int32_t current = ProcessEventValue(ValueID, 0, REC_ReadBack);
    ProcessEventValue(ValueID, StoredValue, 157);
    StoredValue = current;
    CoalesceID = -1;
  }
  if ((Kinds & ukPatternMarkers) && validPattern) {
    TMixerLockScope lock;
    PatternTable[Pattern].Markers.swap(PatternMarkers);
  }
  if (Kinds & ukSongMarkers) {
    TMixerLockScope lock;
    SongMarkers.swap(SongMarkersCopy);
  }
  // Runs only when undoing (state 0), as the deletion has no redo. After OK the kind bit is
  // dropped, so the question does not return; after Cancel it stays, and undoing this step again
  // asks once more.
  if ((Kinds & ukRecordedFiles) && State == 0 && !RecordedFiles.empty()) {
    ModelHooks().DisarmRecording();
    std::string text = "Confirm|";
    text += RecordedFiles.size() > 1 ? "These last recorded audio files are" : "This last recorded audio file is";
    text += " about to be deleted (no redo):\r|";
    for (const std::string& f : RecordedFiles) {
      text += '\r';
      text += std::filesystem::path(f).filename().string();
    }
    text += "|";
    if (MsgBox(text, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK) {
      for (const std::string& f : RecordedFiles) {
        // Goes from the last channel down, so a deletion does not shift the indexes still to be
        // visited. The channels using the file go before the file itself.
        for (int32_t i = ChanList().Count() - 1; i >= 0; --i)
          if (ChannelUsesSample(ChanList().GetChannel(i), f)) DeleteChannel(i);
        RecycleFile(f);
      }
      Kinds &= ~ukRecordedFiles;
    }
  }
  if (Kinds & ukChannelSettings) {
    for (TChannelUndoCopy& copy : ChannelCopies) {
      // A channel that no longer exists is skipped. For the others only the swap needs the lock;
      // recalculation, sample reload and editor refresh follow outside it, working from the
      // settings just swapped in.
      TPublicChannel* c = ChannelOfHolder(copy.HolderID);
      if (!c || !copy.Settings) continue;
      {
        TMixerLockScope lock;
        c->SwapSettings(*copy.Settings);
      }
      c->RecalcAll();
      c->ReloadSample();
      c->RefreshEditor();
    }
  }
  // The editors show what came back: the playlist's clips and markers, and the automation
  // clips' curves drawn in them.
  if (RefreshViews && (Kinds & (ukPlaylist | ukSongMarkers | ukArticulators)))
    RequestGUIUpdate(TRefresh::EventEditors);
  // Flipped even when parts were skipped. UndoStep reads the new state right after this call to
  // choose its message.
  State = static_cast<uint8_t>(1 - State);
}

// Expects the walk to have marked removed IDs with -1. One surviving channel keeps the articulator
// kind. An item left without kinds still holds its place in the ring, so Head, Count and Level
// stay valid.
bool TUndoItem::DropRemoved() {
  const int32_t before = Kinds;
  if ((Kinds & ukKnobTweak) && ValueID == -1) Kinds &= ~ukKnobTweak;
  if (Kinds & ukArticulators) {
    bool any = false;
    for (const TArticulatorUndoState& a : ArticulatorStates) any = any || a.HolderID != -1;
    if (!any) Kinds &= ~ukArticulators;
  }
  return Kinds != before;
}

namespace {

// Walks one item; true when anything it holds changed.
bool WalkUndoItem(TUndoItem& item, TEventProc routine) {
  bool changed = false;
  auto walkContainer = [&](TRecChannel& c) {
    // Removed events are noticed by the smaller count after packing; events that merely moved do
    // not count as a change.
    const int32_t before = c.Count;
    c.ForEachAndPack(routine);
    changed = changed || c.Count != before;
  };
  auto walkMarkers = [&](TTimeMarkerChan& markers) {
    for (TTimeMarker& m : markers) WalkLooseTick(m.Pos, routine);
  };
  auto walkHolder = [&](int32_t& holderID) {
    // An ID already marked removed is not walked again. One that the routine rejects becomes -1,
    // which ChannelOfHolder refuses, so a later Restore passes over it.
    if (holderID == -1) return;
    const int32_t before = holderID;
    if (!WalkLooseId(holderID, routine)) holderID = -1;
    changed = changed || holderID != before;
  };
  if (item.Kinds & ukPatternCtrl) walkContainer(item.CtrlCopy);
  if (item.Kinds & ukPatternNotes) walkContainer(item.NoteCopy);
  if (item.Kinds & ukPlaylist) walkContainer(item.PlaylistCopy);
  if (item.Kinds & ukPatternMarkers) walkMarkers(item.PatternMarkers);
  if (item.Kinds & ukSongMarkers) walkMarkers(item.SongMarkersCopy);
  if (item.Kinds & ukKnobTweak) {
    walkHolder(item.ValueID);
    // A later tweak must not merge into a step whose ID may now name something else.
    item.CoalesceID = -1;
  }
  if (item.Kinds & ukArticulators)
    for (TArticulatorUndoState& a : item.ArticulatorStates) walkHolder(a.HolderID);
  if (item.Kinds & ukChannelSettings)
    for (TChannelUndoCopy& c : item.ChannelCopies) walkHolder(c.HolderID);
  // DropRemoved stands first because it has work to do even when a change was already seen; the
  // other order would skip it.
  return item.DropRemoved() || changed;
}

}  // namespace

void WalkUndoHistory(TEventProc routine) {
  bool changed = false;
  // Undone steps are walked too, as they can still be redone. The call stands left of the "||" so
  // that an earlier change does not cut the walk short.
  for (int32_t i = 0; i < Count; ++i)
    if (TUndoItem* item = UndoItemAt(i)) changed = WalkUndoItem(*item, routine) || changed;
  if (changed) RefreshUndoView();
  InternalClipboard.Playlist.ForEachAndPack(routine);
}

// The old history is lost. With n at 0 the ring stays empty and later saves do nothing.
void SetUndoLevels(int32_t n) {
  Ring.clear();
  for (int32_t i = 0; i < n; ++i) Ring.push_back(std::make_unique<TUndoItem>());
  ResetUndoHistory();
  RequestGUIUpdate(TRefresh::ProjectBranch);
}

void ResetUndoHistory() {
  Count = Head = Level = 0;
  if (Ring.empty()) return;
  // The history starts with a marker item that holds no data. It is the oldest entry, and
  // GetUndoTexts does not offer it for undo.
  NextUndoItem()->Clear("Last reset", ukLastReset);
  RefreshUndoView();
}

void ClearUndoHistory() {
  Ring.clear();
  Count = Head = Level = 0;
}

// Discards the undone steps and takes the slot after the newest step still applied. With 20 slots,
// Head 5, Count 6 and Level 2, Head becomes 4 and Count 5. In a full ring this reuses the oldest
// slot. The item still holds its former content, so the caller must call Clear or Save on it.
TUndoItem* NextUndoItem() {
  if (Ring.empty()) return nullptr;
  const int32_t n = static_cast<int32_t>(Ring.size());
  Head = Wrap(n + Head - Level + 1);
  Count = std::min(n, Count - Level + 1);
  Level = 0;
  ++SaveSerial;
  return Ring[static_cast<size_t>(Head)].get();
}

TUndoItem* CurrentUndoItem() { return Ring.empty() ? nullptr : Ring[static_cast<size_t>(Head)].get(); }

TUndoItem* UndoItemAt(int32_t i) {
  if (i < 0 || i >= Count || Ring.empty()) return nullptr;
  return Ring[static_cast<size_t>(Wrap(Head - i))].get();
}

int32_t UndoLevels() { return static_cast<int32_t>(Ring.size()); }
int32_t UndoCount() { return Count; }
int32_t UndoLevel() { return Level; }

uint32_t UndoSaveSerial() { return SaveSerial; }

void DropUndoStepsSince(uint32_t serial) {
  if (Level != 0 || Ring.empty()) return;
  // The unsigned difference stays right when the serial wraps. With mark 7 and serial 9, two steps
  // go; Count caps the number when the ring has already dropped some. SaveSerial is not lowered,
  // so a mark serves for one drop.
  int32_t n = static_cast<int32_t>(std::min<uint32_t>(SaveSerial - serial, uint32_t(Count)));
  if (n <= 0) return;
  for (; n > 0; --n) {
    Ring[static_cast<size_t>(Head)]->Clear("", 0);
    Head = Wrap(Head - 1);
    --Count;
  }
  RefreshUndoView();
}

void SaveUndo(const std::string& name, int32_t kinds) {
  if (TUndoItem* item = NextUndoItem()) item->Save(name, kinds);
}

void SaveChannelUndo(const std::string& name, TPublicChannel* channel) {
  SaveUndo(name, ukPlaylist | ukArticulators);
  // SaveUndo has just made its step the current one, so the state lands in it. With an empty ring
  // the item is null and nothing is added.
  AddArticulatorState(CurrentUndoItem(), channel);
}

void AddArticulatorState(TUndoItem* item, TPublicChannel* channel) {
  if (!item || !channel || !channel->Articulator) return;
  item->Kinds |= ukArticulators;
  auto state = std::make_unique<TMemoryStream>();
  channel->Articulator->Stream(*state, -1);
  item->ArticulatorStates.push_back({channel->HolderID(), std::move(state)});
}

// Joins the current step instead of making one, so the step it belongs to must be saved first.
void AddRecordedFileUndo(const std::string& fileName) {
  TUndoItem* item = CurrentUndoItem();
  if (!item) return;
  item->Kinds |= ukRecordedFiles;
  item->RecordedFiles.push_back(fileName);
}

// The settings go into a separate channel object that the item owns, so later edits of the live
// channel do not touch them. The holder ID is what finds the live channel again on Restore.
void AddChannelCopy(TUndoItem* item, TPublicChannel* channel) {
  if (!item || !channel) return;
  item->Kinds |= ukChannelSettings;
  auto copy = std::make_unique<TPublicChannel>();
  copy->SetIndex(channel->Index);
  copy->CopySettingsFrom(*channel);
  item->ChannelCopies.push_back({channel->HolderID(), std::move(copy)});
}

int32_t KnobTweakUndo(int32_t eventId) {
  // Counted before the checks below, so requests that save no step are included.
  ++KnobTweakRequests;
  LastKnobTweakID = eventId;
  if (!IsGUIThread() || Ring.empty()) return 0;
  const uint32_t now = UndoClock();
  for (int32_t i = Head; i >= 0; --i) {
    TUndoItem* item = Ring[static_cast<size_t>(i)].get();
    if (item->CoalesceID != eventId) continue;
    // A merge renews the stamp, so a long drag stays one step: tweaks at 0, 400 and 800 ms merge,
    // and one at 1300 ms starts a new step. The unsigned difference also holds when the clock
    // wraps.
    if (now - item->CoalesceStamp < kCoalesceMs) {
      item->CoalesceStamp = now;
      return 0;
    }
    break;
  }
  TUndoItem* item = NextUndoItem();
  item->Clear("knob tweak", ukKnobTweak);
  item->Pattern = CurrentPattern;
  item->CoalesceID = item->ValueID = eventId;
  // Reads the value as it is now, so this must be called before the new value is applied.
  item->StoredValue = ProcessEventValue(eventId, 0, REC_ReadBack);
  item->CoalesceStamp = now;
  RefreshUndoView();
  return 1;
}

// Merges like KnobTweakUndo, but the step name is the key, so names have to tell channels and
// controls apart. Must be called before the tweak, because it copies the channel's settings as
// they stand.
int32_t PluginTweakUndo(const std::string& name, TPublicChannel* channel) {
  if (Ring.empty()) return 0;
  const uint32_t now = UndoClock();
  for (int32_t i = Head; i >= 0; --i) {
    TUndoItem* item = Ring[static_cast<size_t>(i)].get();
    if (item->Name != name || !(item->Kinds & ukChannelSettings)) continue;
    if (now - item->PluginTweakStamp < kCoalesceMs) {
      item->PluginTweakStamp = now;
      return 0;
    }
    break;
  }
  SaveUndo(name, ukChannelSettings);
  // Stamped after SaveUndo, since only then is the new item the current one; Clear does not touch
  // this stamp.
  CurrentUndoItem()->PluginTweakStamp = now;
  AddChannelCopy(CurrentUndoItem(), channel);
  return 1;
}

int32_t PluginControlTweakUndo(const std::string& controlHint, TPublicChannel* channel) {
  if (!channel) return 0;
  std::string hint = GetControlHintName(controlHint);
  // Controls without a hint share this name, so quick tweaks of several of them in one channel
  // merge into one step.
  if (hint.empty()) hint = "tweak";
  return PluginTweakUndo(channel->GetName(1) + " - " + hint, channel);
}

std::string GetUndoItemName(const TUndoItem* item) {
  if (!item) return std::string();
  if (item->Kinds & ukKnobTweak) return item->Name + " - " + GetEventName(item->ValueID);
  return item->Name;
}

// The first text names what ToggleUndo would do, the second the next older step. With four items
// and Level 1 they read "Redo" with the newest item's name and "Undo" with the second newest's. At
// Level 0 the first is a plain "Undo", and the second normally stays empty.
void GetUndoTexts(std::string& undoText, std::string& redoText) {
  undoText.clear();
  redoText.clear();
  if (TUndoItem* item = UndoItemAt(std::max(Level - 1, 0)); item && !(item->Kinds & ukLastReset))
    undoText = UndoMenuPrefix[item->State] + GetUndoItemName(item);
  TUndoItem* first = UndoItemAt(std::max(Level - 1, 0));
  if ((Level > 0 || (first && first->State == 1)) && Level < Count - 1)
    if (TUndoItem* item = UndoItemAt(Level)) redoText = UndoMenuPrefix[item->State] + GetUndoItemName(item);
}

// Counted from 1: with five items and nothing undone it reads "1/5".
std::string UndoLevelText() {
  std::string text = std::to_string(Level + 1);
  text += '/';
  text += std::to_string(Count);
  return text;
}

std::string UndoStep(int32_t target) {
  std::string message = "Nothing to undo";
  if (Count == 0) {
    ShowHint(message);
    return message;
  }
  // The oldest item is never restored, as the target stops at Count - 1. A full ring of 20
  // therefore allows 19 steps back.
  target = std::clamp(target, 0, Count - 1);
  if (target == Level) {
    ShowHint(message);
    return message;
  }
  const bool redoing = target < Level;
  // Undoing restores the item at Level and then raises it; redoing must restore the item below.
  // Shifting both numbers down by one lets the same loop serve. From Level 3 to target 1 it
  // restores items 2 and 1, then the shift is taken back. For target 0 the loop ends at Level -1,
  // where UndoItemAt answers null.
  if (redoing) {
    --Level;
    --target;
  }
  while (TUndoItem* item = UndoItemAt(Level)) {
    if (Level == target) break;
    item->Restore();
    // Restore has already flipped the state, so 1 here means the step was just undone.
    message = std::string(kRestoredPrefix[item->State]) + GetUndoItemName(item);
    Level += redoing ? -1 : 1;
  }
  if (redoing) ++Level;
  std::string shown = "^^Level ";
  shown += UndoLevelText();
  shown += '^';
  shown += message;
  message = shown;
  RefreshUndoView();
  ShowHint(message);
  return message;
}

std::string ToggleUndo() { return UndoStep(Level == 0 ? 1 : Level - 1); }

void CopyEventValue(int32_t id) { CopyValueToClipboard(GetEventValueNorm16(id, kNoEvent, false) / 65536.0); }

namespace {
void ApplyNormValue(int32_t id, double value) {
  // Turns the 0..1 value back into 16-bit steps: 0.5 becomes 32768, and 1.5 is held at 65536.
  const int32_t v = std::clamp(RoundClampInt32(value * 65536), 0, 65536);
  ProcessEventValue(id, v, 1013);
}
}  // namespace

void PasteEventValue(int32_t id) {
  double value;
  if (GetClipboardValue(value)) ApplyNormValue(id, value);
}

void TypeInEventValue(int32_t id) {
  char buffer[64];
  // Fifteen significant digits show a value such as 0.1 without the noise of its binary form.
  std::snprintf(buffer, sizeof buffer, "%.15g", GetEventValueNorm(id, kNoEvent, false));
  std::string text = buffer;
  double value;
  // The parameter is left alone when the dialog answers false or the text is not a value.
  if (EditText("Value for " + GetEventName(id), text) && ParseValueText(text, value)) ApplyNormValue(id, value);
}

void ClearInternalClipboard() {
  InternalClipboard.StepData.clear();
  InternalClipboard.Ctrl.Reset();
  InternalClipboard.CtrlLength = 0;
  InternalClipboard.Notes.Reset();
  InternalClipboard.Playlist.Reset();
  InternalClipboard.Stream.Clear();
}

// Clearing leaves ContentKind as it was, so it is set here.
void ResetInternalClipboard(int32_t kind) {
  ClearInternalClipboard();
  InternalClipboard.ContentKind = kind;
}

void InitUndo() { SetUndoLevels(20); }

// Leaves the ring empty, so a later SaveUndo finds no item and does nothing.
void DoneUndo() {
  ClearUndoHistory();
  ClearInternalClipboard();
}

}  // namespace kw
