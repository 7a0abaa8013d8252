// The song's channels in rack order; a channel's position is its index and makes its
// HolderID, so adding, moving and deleting channels renumbers the song's events. Every
// change of the list is told to the host (ChannelListChanged, core/HostGlobals).
#pragma once

#include <memory>
#include <vector>

#include "engine/PublicChannel.h"

namespace kw {

class TChanList {
 public:
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  // The channel at an index below Count, else null.
  TPublicChannel* GetChannel(int32_t index) const {
    return index >= 0 && index < Count() ? Items[static_cast<size_t>(index)].get() : nullptr;
  }
  // Appends a channel and gives it its index.
  TPublicChannel* Add(std::unique_ptr<TPublicChannel> channel);
  // Puts a channel at index (held to 0..Count) and renumbers the channels after it.
  TPublicChannel* Insert(int32_t index, std::unique_ptr<TPublicChannel> channel);
  // Frees the channel at index and renumbers the channels after it.
  void Delete(int32_t index);
  // Moves the channel at from to to (the others shift); no index changes yet.
  void Move(int32_t from, int32_t to);
  void Clear();
  // The channels in order (null for none), as a renumbering's old list.
  std::vector<TPublicChannel*> Snapshot() const;

  // The channel the browser previews files through, outside the list; null until the
  // browser's preview makes it.
  TChannel* PreviewChannel = nullptr;

 private:
  void Renumber(int32_t from);
  std::vector<std::unique_ptr<TPublicChannel>> Items;
};

// The song's channel list; exists for the engine's lifetime.
TChanList& ChanList();

// The channel indexes stop below the omni channel (4095).
constexpr int32_t kMaxChannelCount = 4095;

// The kind lists: 0 every channel, 1..5 the channels of kinds 1..5 (list 1 is the render
// step's Vorn7Channels), in song order; and the channels of the shown filter group.
extern std::vector<TPublicChannel*> ChannelKindLists[6];
extern std::vector<TPublicChannel*>& Vorn7Channels;
extern std::vector<TPublicChannel*> ShownChannels;
// -1 all groups, else the channel rack's group shown.
extern int32_t ShownFilterGroup;

// A new channel at the end of the list (position -1) or moved to a position, every event
// following; null when the list is full.
TPublicChannel* AddChannel(int32_t position, int32_t show);
// Moves a channel (under the caller's mixer lock); every event follows its channel.
void MoveChannel(TPublicChannel* channel, int32_t newIndex);
// Frees the channel at index under the mixer lock; its events, clips and layer-child
// entries go, every other reference follows its channel.
void DeleteChannel(int32_t index);
// After the list changed: indexes and HolderIDs renewed, layer children and every event of
// the song mapped from the old list (old index -> channel, null for a deleted one).
void RenumberChannels(const std::vector<TPublicChannel*>& oldList);
// Refills the kind lists and the shown list under the mixer lock.
void RebuildChannelKindLists();
// The list index of the n-th (from 0) selected channel among the shown ones, the last
// selected one when fewer are selected. With none selected, mode 0 falls back to the first
// shown channel that is not zipped (the first shown one when all are), else 0; mode 1
// answers -1.
int32_t GetSelectedChannelNum(uint8_t mode, int32_t n);
// The channel of GetSelectedChannelNum, null when that is negative.
TPublicChannel* GetSelectedChannel(uint8_t mode, int32_t n);
// The selected channels among the shown ones.
int32_t CountSelectedChannels();
// Makes the channel at index the only selected one; a zipped channel or an index outside the
// list changes nothing. Returns the channel at index (null outside the list).
TPublicChannel* SelectOnlyChannel(int32_t index);
// With no shown channel selected, selects the first shown one that takes the selection.
void SelectFirstChannelIfNone();
// Unzips every shown channel, then selects them all.
void SelectAllChannels();
void DeselectAllChannels();
// Every zipped shown channel gets its full button back; true when one changed.
bool UnzipAllChannels();
void RebuildShownChannels();
bool InShownGroup(const TPublicChannel* channel);
// The channel's enabled flag when every other one (of its group) is disabled.
bool IsOnlyEnabled(const TPublicChannel* channel, bool sameGroup);
// The layer's children: every other selected channel (layers among them deselected).
void SetLayerChildren(TPublicChannel* layer);
// The children's root keys from the layer's up by one, stopping at 119.
void SpreadLayerRootNotes(TPublicChannel* layer);
// The channel (or null) and pattern (or -1) an editor key names.
void DecodeEditorKey(int32_t key, TPublicChannel*& channel, int32_t& pattern);
// The notes of a container become the channel's in the current pattern (with replace the
// channel's notes there go first).
class TNoteRecChannel;
void PutNotesIntoChannel(TPublicChannel* channel, TNoteRecChannel& notes, bool replace);
// The pattern statistics of every channel (note count, key range, all steps) and its step
// grid's flags, from the pattern's notes.
void RebuildStepGrids(int32_t pattern);
// The statistics of the current pattern, the rack's scroll range and every grid's mode.
void RefreshStepGrids();
// The grid shows steps (0), an empty overview (1) or the notes' overview (2).
void UpdateGridMode(TPublicChannel* channel);
// A score file's notes replace the channel's in the current pattern (one undo step); false,
// with the pattern unchanged, when the file does not read.
bool LoadScoreIntoChannel(TPublicChannel* channel, const std::string& fileName);
// The name cut before its first " #", then the first of it, it + " #2", " #3", ... that no
// other channel carries (an empty name stays empty).
std::string UniqueChannelName(const TPublicChannel* channel, const std::string& name);
// True when the channel's sample file is the file (full paths, letter case ignored).
bool ChannelUsesSample(const TPublicChannel* channel, const std::string& fileName);

}  // namespace kw
