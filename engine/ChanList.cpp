/*
 * Owns the song's channels and keeps whatever refers to a channel in step with the list. TChanList
 * holds the objects, while ChannelKindLists and ShownChannels hold bare pointers to them and must
 * be rebuilt when channels come or go. Layer children and song events store channel indices
 * instead, so a move or deletion takes a Snapshot, changes the list and has RenumberChannels
 * translate the old indices, under one hold of the mixer lock. Other functions write notes into a
 * channel, derive the step grids from a pattern's notes and manage the selection, largely over the
 * shown channels.
 */
#include "engine/ChanList.h"

#include <algorithm>
#include <filesystem>

#include "core/AllTools.h"
#include "core/EngineLocks.h"
#include "core/EngineState.h"
#include "core/GUIUpdate.h"
#include "core/HostGlobals.h"
#include "engine/ChannelCommands.h"
#include "engine/EngineServices.h"
#include "engine/FileLocator.h"
#include "engine/MixVoice.h"
#include "engine/SongPlayback.h"
#include "song/EventIDs.h"
#include "song/FilterGroups.h"
#include "song/ModelHooks.h"
#include "song/NoteRecChannel.h"
#include "song/Patterns.h"
#include "song/ProjectFile.h"
#include "song/ProjectFileLayout.h"
#include "song/ProjectSettings.h"
#include "song/SSGrid.h"
#include "song/SongReset.h"
#include "song/SongClock.h"
#include "song/Undo.h"

namespace kw {

// List 0 holds every channel, lists 1 to 5 those of that kind. The pointers do not own anything.
std::vector<TPublicChannel*> ChannelKindLists[6];
std::vector<TPublicChannel*>& Vorn7Channels = ChannelKindLists[ckVorn7];
std::vector<TPublicChannel*> ShownChannels;
// -1 shows the channels of all groups.
int32_t ShownFilterGroup = -1;

// The index is set before the push, while Count() is still the new channel's position. The pointer
// lists are left alone; AddChannel rebuilds them.
TPublicChannel* TChanList::Add(std::unique_ptr<TPublicChannel> channel) {
  channel->SetIndex(Count());
  Items.push_back(std::move(channel));
  ChannelListChanged();
  return Items.back().get();
}

// Only channels from index on have moved, so only those are renumbered. Indices stored in song
// events and layers are not translated here.
TPublicChannel* TChanList::Insert(int32_t index, std::unique_ptr<TPublicChannel> channel) {
  index = ClampInt(index, 0, Count());
  TPublicChannel* c = channel.get();
  Items.insert(Items.begin() + index, std::move(channel));
  Renumber(index);
  ChannelListChanged();
  return c;
}

// Destroys the channel. ChannelKindLists and ShownChannels may still point to it, so the caller
// has to rebuild them before it lets go of the mixer lock.
void TChanList::Delete(int32_t index) {
  if (index < 0 || index >= Count()) return;
  Items.erase(Items.begin() + index);
  Renumber(index);
  ChannelListChanged();
}

// The target is the position after removal: moving 0 to 2 in A B C D gives B C A D. The channels'
// own Index values stay old until RenumberChannels sets them.
void TChanList::Move(int32_t from, int32_t to) {
  if (from < 0 || from >= Count()) return;
  to = ClampInt(to, 0, Count() - 1);
  if (from == to) return;
  auto item = std::move(Items[static_cast<size_t>(from)]);
  Items.erase(Items.begin() + from);
  Items.insert(Items.begin() + to, std::move(item));
  ChannelListChanged();
}

void TChanList::Clear() {
  if (Items.empty()) return;
  {
    // Objects and pointer lists go under one lock, so no holder of the lock meets a pointer to a
    // destroyed channel.
    TMixerLockScope lock;
    Items.clear();
    for (auto& l : ChannelKindLists) l.clear();
    ShownChannels.clear();
  }
  ChannelListChanged();
}

// The position in the result is the channel's index at this moment, which is what RenumberChannels
// needs as its old list.
std::vector<TPublicChannel*> TChanList::Snapshot() const {
  std::vector<TPublicChannel*> out(Items.size());
  for (size_t i = 0; i < Items.size(); ++i) out[i] = Items[i].get();
  return out;
}

void TChanList::Renumber(int32_t from) {
  for (int32_t i = from; i < Count(); ++i) Items[static_cast<size_t>(i)]->SetIndex(i);
}

TChanList& ChanList() {
  static TChanList list;
  return list;
}

// ---- Kind lists, groups, selection -------------------------------------------------------

bool InShownGroup(const TPublicChannel* c) { return ShownFilterGroup < 0 || c->FilterGroup == ShownFilterGroup; }

// A channel outside the shown group also loses its selection, so commands on the selection do not
// touch rows the user cannot see.
void RebuildShownChannels() {
  TMixerLockScope lock;
  ShownChannels.clear();
  for (int32_t i = 0; i < ChanList().Count(); ++i) {
    TPublicChannel* c = ChanList().GetChannel(i);
    if (InShownGroup(c)) ShownChannels.push_back(c);
    else c->SetSelected(false);
  }
}

// AddChannel and DeleteChannel call this with the mixer lock already held, so the lock scopes
// nest. A kind outside 1 to 5 appears in list 0 only.
void RebuildChannelKindLists() {
  {
    TMixerLockScope lock;
    for (auto& l : ChannelKindLists) l.clear();
    for (int32_t i = 0; i < ChanList().Count(); ++i) {
      TPublicChannel* c = ChanList().GetChannel(i);
      ChannelKindLists[0].push_back(c);
      if (c->Kind >= 1 && c->Kind <= 5) ChannelKindLists[c->Kind].push_back(c);
    }
  }
  RebuildShownChannels();
}

// False as soon as another channel, of the same group if asked, is enabled, and also false when
// the channel itself is off.
bool IsOnlyEnabled(const TPublicChannel* channel, bool sameGroup) {
  for (int32_t i = 0; i < ChanList().Count(); ++i) {
    const TPublicChannel* c = ChanList().GetChannel(i);
    if (c == channel || (sameGroup && c->FilterGroup != channel->FilterGroup)) continue;
    if (c->Enabled) return false;
  }
  return channel->Enabled != 0;
}

void TPublicChannel::ToggleSolo(bool sameGroup) {
  // Worked out before the loop, which changes the very Enabled states it looks at. With A and B on
  // and C off, a first call on A leaves only A on; a second finds A alone and turns all three on,
  // so C's earlier state does not come back.
  const bool solo = IsOnlyEnabled(this, sameGroup);
  for (int32_t i = 0; i < ChanList().Count(); ++i) {
    TPublicChannel* c = ChanList().GetChannel(i);
    if (sameGroup && c->FilterGroup != FilterGroup) continue;
    // The mute buttons apply the change through the dispatch (voices, synthesizer gains).
    c->SetEnableButtonDown(solo || c == this, true);
  }
}

// The selected channels become the layer's children, stored as indices that RenumberChannels later
// has to follow. The layer itself is skipped, and a channel of voice type 3 is refused and
// deselected.
void SetLayerChildren(TPublicChannel* layer) {
  TMixerLockScope lock;
  layer->LayerChildren.clear();
  for (int32_t i = 0; i < ChanList().Count(); ++i) {
    TPublicChannel* c = ChanList().GetChannel(i);
    if (c == layer || !c->Selected) continue;
    if (c->VoiceType() == 3) c->SetSelected(false);
    else layer->LayerChildren.push_back(i);
  }
  layer->UpdateLayerCrossfade();
  ValidateChannelLinks();
}

// Each child answers to a single key, which is also its sample's root note, so it sounds at its
// own pitch there. Starting from 60, three children get 60, 61 and 62.
void SpreadLayerRootNotes(TPublicChannel* layer) {
  int32_t key = layer->Sample ? layer->Sample->RootNote : 60;
  for (int32_t index : layer->LayerChildren) {
    TPublicChannel* c = ChanList().GetChannel(index);
    if (!c) continue;
    c->Sample->RootNote = key;
    c->Block.KeyLow = c->Block.KeyHigh = key;
    c->UpdatePitch();
    // Keys stop at 119: from 118 the children get 118, 119, 119 and so on.
    if (key < 119) ++key;
  }
}

// Keys from 0x50000000 up name a pattern, lower ones a channel, with the number in the upper 16
// bits. So 0x50030000 gives pattern 3 and no channel, and 0x00050000 gives channel 5 and pattern
// -1.
void DecodeEditorKey(int32_t key, TPublicChannel*& channel, int32_t& pattern) {
  if (key > 0x4FFFFFFF) {
    channel = nullptr;
    pattern = (key - 0x50000000) >> 16;
    return;
  }
  channel = ChanList().GetChannel(key >> 16);
  pattern = -1;
}

// ---- Adding, moving, deleting ------------------------------------------------------------

namespace {

// The old list of the renumbering that runs (old index -> channel, null when deleted).
const std::vector<TPublicChannel*>* gRemap = nullptr;

// An ID word in 0..0x0FFFFFFF carries a channel index in its upper 16 bits (notes, channel
// parameters, channel clips, holder IDs); mixer tracks and pattern items lie above.
void RemapChannelEvent(TEventHead* item) {
  const int32_t id = item->Id;
  if (id < 0 || id > 0x0FFFFFFF) return;
  const size_t old = static_cast<size_t>(id >> 16);
  const TPublicChannel* c = old < gRemap->size() ? (*gRemap)[old] : nullptr;
  // The lower 16 bits stay: if channel 3 is now 2, 0x00030005 becomes 0x00020005. An event whose
  // channel is gone gets -1.
  item->Id = c ? (c->Index << 16) | (id & 0xFFFF) : -1;
}

}  // namespace

// The old list must be the order before the change, with null in place of a deleted channel,
// because its pointers are followed here.
void RenumberChannels(const std::vector<TPublicChannel*>& oldList) {
  TMixerLockScope lock;
  // All indices are put right first, since the layer and event steps below read them as the new
  // numbers.
  for (int32_t i = ChanList().Count(); i-- > 0;) ChanList().GetChannel(i)->SetIndex(i);
  for (int32_t i = ChanList().Count(); i-- > 0;) {
    TPublicChannel* c = ChanList().GetChannel(i);
    if (c->LayerChildren.empty()) continue;
    auto& children = c->LayerChildren;
    // Runs backwards so that erasing a child does not shift those still to be visited. After
    // channel 1 is deleted, a child stored as 3 becomes 2 and a child stored as 1 is dropped.
    for (size_t k = children.size(); k-- > 0;) {
      const int32_t old = children[k];
      const TPublicChannel* child = old >= 0 && old < static_cast<int32_t>(oldList.size()) ? oldList[static_cast<size_t>(old)] : nullptr;
      if (child) children[k] = child->Index;
      else children.erase(children.begin() + static_cast<long>(k));
    }
    c->UpdateLayerCrossfade();
  }
  gRemap = &oldList;
  // Internal links follow their sources' new numbers too.
  const int32_t flags = WalkFlags;
  WalkFlags = flags | kWalkLinkTargets;
  ForEachSongEvent(RemapChannelEvent);
  WalkFlags = flags;
  // The old list belongs to the caller and may be gone after the return.
  gRemap = nullptr;
}

void MoveChannel(TPublicChannel* channel, int32_t newIndex) {
  if (!channel) return;
  TMixerLockScope lock;
  // Handled before the list changes, while queued messages still meet the channel numbers they
  // were sent under.
  ModelHooks().ProcessMessageQueue();
  const std::vector<TPublicChannel*> old = ChanList().Snapshot();
  ChanList().Move(channel->Index, newIndex);
  RenumberChannels(old);
}

// Returns null when the list is full. The channel is first appended and then moved if an earlier
// position is wanted, so that the stored indices of the channels behind it are translated.
TPublicChannel* AddChannel(int32_t position, int32_t show) {
  TChannelListBatch batch;
  TPublicChannel* c;
  {
    TMixerLockScope lock;
    if (ChanList().Count() >= kMaxChannelCount) return nullptr;
    c = ChanList().Add(std::make_unique<TPublicChannel>());
    // A new channel joins the shown group, else "Unsorted" (0 while a project loads: the
    // project names the groups).
    c->SetFilterGroup(ShownFilterGroup >= 0 ? ShownFilterGroup : LoadingProject ? 0 : FindOrAddChannelFilterGroup("Unsorted"));
    // Position -1 ends the shown group's channels; -2 is the very end of the list.
    if (!LoadingProject && position == -1 && ShownFilterGroup >= 0 && !ShownChannels.empty())
      position = ShownChannels.back()->Index + 1;
    // Positions still negative, or at or past the new channel's index, leave it at the end.
    if (position >= 0 && position < c->Index) MoveChannel(c, position);
    RebuildChannelKindLists();
  }
  UpdateGridMode(c);
  if (show) RequestGUIUpdate(TRefresh::ChannelRack);
  if (!LoadingProject) SetProjectModified(true);
  return c;
}

void DeleteChannel(int32_t index) {
  if (!ChanList().GetChannel(index)) return;
  TChannelListBatch batch;
  // The queue is drained below; the rack and the editors it would refresh are asked for again
  // at the end. Deleting many channels then lays out the rack once, not once per channel.
  TGUIUpdateHold hold{TRefresh::ChannelRack, TRefresh::EventEditors};
  std::vector<TPublicChannel*> old = ChanList().Snapshot();
  // The plugin window of a deleted channel is no longer the active one.
  if (ActivePluginHolder == old[static_cast<size_t>(index)]) ActivePluginHolder = nullptr;
  // Tells RenumberChannels that the channel is gone; the object is destroyed below and its pointer
  // must not be followed.
  old[static_cast<size_t>(index)] = nullptr;
  // The browser's project rows name the channel until the list is whole again.
  ModelHooks().SuspendProjectBranch(true);
  {
    TMixerLockScope lock;
    ModelHooks().ProcessMessageQueue();
    ChanList().Delete(index);
    // Comes right after the deletion to drop the dangling pointers from the kind lists, before the
    // layers and events are renumbered.
    RebuildChannelKindLists();
    RenumberChannels(old);
    // What played of the channel (its notes, its clips) has gone from the song.
    ResyncPlayPosition();
  }
  ModelHooks().SuspendProjectBranch(false);
  RequestGUIUpdate(TRefresh::ChannelRack);
  RequestGUIUpdate(TRefresh::EventEditors);
  if (!LoadingProject) SetProjectModified(true);
}

// ---- Notes into a channel ----------------------------------------------------------------

namespace {
// The low end above the high end is an empty range that matches no note with an ID of 0 or more.
int32_t gDropLow = 0, gDropHigh = -1;
void DropChannelNotes(TEventHead* item) {
  if (item->Id >= gDropLow && item->Id <= gDropHigh) item->Id = -1;
}
}  // namespace

// Does nothing unless the current pattern is between 1 and kPatternSlots - 1. With replace, only
// this channel's notes go; the pattern's other channels keep theirs.
void PutNotesIntoChannel(TPublicChannel* channel, TNoteRecChannel& notes, bool replace) {
  if (!channel || CurrentPattern < 1 || CurrentPattern >= kPatternSlots) return;
  {
    TMixerLockScope lock;
    std::lock_guard<std::recursive_mutex> song(SongLock());
    TPatInfo& p = PatternTable[CurrentPattern];
    if (!p.Notes) p.Notes = std::make_unique<TNoteRecChannel>();
    if (replace) {
      gDropLow = channel->HolderID();
      // The lower 16 bits of an ID vary within one channel, so the range takes in all their
      // values.
      gDropHigh = channel->HolderID() + 0xFFFF;
      p.Notes->ForEachAndPack(DropChannelNotes);
      gDropHigh = -1;
    }
    for (int i = 0; i < notes.Count; ++i) {
      // A copy is changed, so the source notes keep their channel and group.
      TNoteEvent n = *reinterpret_cast<const TNoteEvent*>(notes.GetEventAtPos(i));
      n.Channel = static_cast<uint16_t>(channel->Index);
      n.Group = 0;
      p.Notes->AddEvent(&n);
    }
  }
  RepaintStepGrids();
  PatternDataChanged();
}

void RebuildStepGrids(int32_t pattern) {
  if (pattern < 0 || pattern >= kPatternSlots) return;
  const int32_t steps = PatternLengthInSteps(pattern);
  const int32_t count = ChanList().Count();
  for (int32_t i = 0; i < count; ++i) {
    TPublicChannel* c = ChanList().GetChannel(i);
    c->PatNoteCount = 0;
    // Low starts above high, so the first note sets both: keys 60 and 67 end as 60 to 67, and a
    // channel without notes keeps 131 and 0.
    c->PatLowKey = 131;
    c->PatHighKey = 0;
    if (TSSGrid* grid = c->Grid()) {
      grid->AllSteps = true;
      grid->ClearStepFlags(steps);
    }
  }
  const TNoteRecChannel* notes = PatternTable[pattern].Notes.get();
  for (int32_t k = 0; notes && k < notes->Count; ++k) {
    const TNoteEvent* n = notes->Note(k);
    // A note whose channel number lies past the list has no row to mark.
    if (n->Channel >= count) continue;
    TPublicChannel* c = ChanList().GetChannel(n->Channel);
    ++c->PatNoteCount;
    c->PatLowKey = std::min<int32_t>(c->PatLowKey, n->Key);
    c->PatHighKey = std::max<int32_t>(c->PatHighKey, n->Key);
    TSSGrid* grid = c->Grid();
    if (!grid) continue;
    // One note with a length is enough to say the channel's pattern is more than plain steps.
    if (n->Length != 0) grid->AllSteps = false;
    // With 24 ticks per step a note at 50 lights step 2. A muted note lights none, though it is
    // counted above.
    if (!(n->FlagsByte & kNoteMuted) && n->Pos >= 0 && TicksPerStep > 0) grid->SetStepFlag(n->Pos / TicksPerStep);
  }
}

// The grids are rebuilt first because UpdateGridMode reads the AllSteps flags and note counts
// found there.
void RefreshStepGrids() {
  RebuildStepGrids(CurrentPattern);
  RequestGUIUpdate(TRefresh::ChannelRack);  // the rack's scroll range follows the pattern
  for (int32_t i = 0; i < ChanList().Count(); ++i) UpdateGridMode(ChanList().GetChannel(i));
}

void UpdateGridMode(TPublicChannel* channel) {
  TSSGrid* grid = channel ? channel->Grid() : nullptr;
  if (!grid) return;
  // A channel outside the shown group keeps this mode whatever notes it has.
  uint8_t mode = gmSteps;
  if (InShownGroup(channel)) {
    if (!grid->AllSteps) mode = gmPreviewPlaying;
    // Without interactive grids a channel with notes gets the preview bit even if they are all
    // steps, and an empty one takes the mode after its own.
    if (!ModelHooks().InteractiveStepGrids()) mode = channel->PatNoteCount == 0 ? mode + 1 : mode | gmPreviewPlaying;
  }
  grid->SetMode(mode);
}

// The file is read into a store of its own, so a failed load leaves the pattern's notes as they
// were.
bool LoadScoreIntoChannel(TPublicChannel* channel, const std::string& fileName) {
  if (!channel) return false;
  SaveUndo("score loading", ukPatternCtrl | ukPatternNotes);
  TNoteRecChannel score;
  if (KwPLoadFromFile(fileName, kwpScore, &score) != kKwPDone) return false;
  PutNotesIntoChannel(channel, score, true);
  return true;
}

// An old number is cut off first: "Kick #3" is tried as "Kick", then "Kick #2", "Kick #3" and so
// on until no other channel has it. The channel's own name does not count as taken. An empty base
// is returned as it is, without a check.
std::string UniqueChannelName(const TPublicChannel* channel, const std::string& name) {
  const std::string base = name.substr(0, name.find(" #"));
  if (base.empty()) return base;
  auto taken = [&](const std::string& n) {
    for (int32_t i = 0; i < ChanList().Count(); ++i) {
      const TPublicChannel* c = ChanList().GetChannel(i);
      if (c != channel && c->GetName(1) == n) return true;
    }
    return false;
  };
  std::string candidate = base;
  for (int32_t k = 2; taken(candidate); ++k) candidate = base + " #" + std::to_string(k);
  return candidate;
}

// Both paths are made absolute and normalised, then compared without regard to ASCII case, so
// different spellings of one path match.
bool ChannelUsesSample(const TPublicChannel* channel, const std::string& fileName) {
  if (!channel || !channel->Sample || channel->Sample->FileName.empty()) return false;
  std::error_code ec;
  // The stored name may start with a folder alias.
  std::string a = std::filesystem::absolute(ExpandStoredPath(channel->Sample->FileName), ec).lexically_normal().string();
  std::string b = std::filesystem::absolute(fileName, ec).lexically_normal().string();
  return UpperCaseAscii(a) == UpperCaseAscii(b);
}

// With channels 2 and 5 selected, n = 0 gives 2, n = 1 gives 5 and a larger n also gives 5, the
// last one. With none selected, mode 0 falls back to the first unzipped shown channel, then the
// first shown, then 0; another mode gives its negative, so mode 1 returns -1.
int32_t GetSelectedChannelNum(uint8_t mode, int32_t n) {
  int32_t found = -1, rank = 0;
  for (TPublicChannel* c : ShownChannels) {
    if (!c->Selected) continue;
    found = c->Index;
    if (rank++ == n) return found;
  }
  if (found >= 0 || mode != 0) return found >= 0 ? found : -mode;
  for (TPublicChannel* c : ShownChannels)
    if (!c->CompactRow) return c->Index;
  return ShownChannels.empty() ? 0 : ShownChannels.front()->Index;
}

// With a mode other than 0 the result is null when no shown channel is selected.
TPublicChannel* GetSelectedChannel(uint8_t mode, int32_t n) {
  const int32_t index = GetSelectedChannelNum(mode, n);
  return index < 0 ? nullptr : ChanList().GetChannel(index);
}

int32_t CountSelectedChannels() {
  return static_cast<int32_t>(std::count_if(ShownChannels.begin(), ShownChannels.end(),
                                            [](const TPublicChannel* c) { return c->Selected != 0; }));
}

// Walks the whole list, hidden groups included, and calls SetSelected only where the state
// differs. A zipped channel is returned with the selection unchanged, and a bad index gives null.
TPublicChannel* SelectOnlyChannel(int32_t index) {
  TPublicChannel* only = ChanList().GetChannel(index);
  // A zipped channel is a strip that cannot be picked on its own.
  if (!only || only->CompactRow) return only;
  for (int32_t i = 0; i < ChanList().Count(); ++i) {
    TPublicChannel* c = ChanList().GetChannel(i);
    if ((c->Selected != 0) != (c == only)) c->SetSelected(c == only);
  }
  RequestGUIUpdate(TRefresh::ChannelRack);
  RequestGUIUpdate(TRefresh::EventEditors);
  return only;
}

void SelectFirstChannelIfNone() {
  if (CountSelectedChannels() > 0) return;
  // Stops at the first channel that accepts the selection; one for which SetSelected answers false
  // is passed over.
  for (TPublicChannel* c : ShownChannels)
    if (!c->CompactRow && c->SetSelected(true)) break;
  RequestGUIUpdate(TRefresh::ChannelRack);
}

// Only the shown group is unzipped, and the project counts as modified only if a row did change.
bool UnzipAllChannels() {
  bool changed = false;
  for (TPublicChannel* c : ShownChannels) {
    if (!c->CompactRow) continue;
    c->CompactRow = 0;
    changed = true;
  }
  if (changed) {
    RequestGUIUpdate(TRefresh::ChannelRack);
    SetProjectModified(true);
  }
  return changed;
}

void SelectAllChannels() {
  // Unzipped first, so that no selected channel is left as a zipped strip.
  UnzipAllChannels();
  for (TPublicChannel* c : ShownChannels) c->SetSelected(true);
  RequestGUIUpdate(TRefresh::ChannelRack);
}

void DeselectAllChannels() {
  for (TPublicChannel* c : ShownChannels) c->SetSelected(false);
  RequestGUIUpdate(TRefresh::ChannelRack);
}

}  // namespace kw
